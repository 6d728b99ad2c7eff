import { describe, expect, it } from 'vitest'
import { partsOfLine, splitPhrases, toggleAcupoint, togglePart, togglePhrase } from './selection'

describe('acupoint and part selection', () => {
  it('selects an acupoint chip and unselects it on the second click', () => {
    const hegu = { id: 1, dictName: '合谷', num: 2, value: '手背第一、二掌骨间' }
    const once = toggleAcupoint([{ name: '曲池', num: 2 }], hegu)
    expect(once).toEqual([
      { name: '曲池', num: 2 },
      { name: '合谷', num: 2, position: '手背第一、二掌骨间' },
    ])
    expect(toggleAcupoint(once, hegu)).toEqual([{ name: '曲池', num: 2 }])
  })

  it('counts the parts of an examination to 3 and back to 1', () => {
    let picked = togglePart([], { id: 1, dictName: '左膝', value: '1' })
    picked = togglePart(picked, { id: 2, dictName: '双髋', value: '2' })
    expect(partsOfLine(picked)).toEqual({ parts: '左膝，双髋', partList: picked, count: 3 })
    expect(partsOfLine(togglePart(picked, { id: 1, dictName: '左膝' })).count).toBe(2)
    expect(partsOfLine([])).toEqual({ parts: '', partList: [], count: 1 })
    // A part whose num is no whole number still counts once rather than breaking the count.
    expect(partsOfLine([{ name: '头颅', num: '' }]).count).toBe(1)
  })
})

describe('phrase text', () => {
  it('splits at both commas and the enumeration comma, dropping blanks', () => {
    expect(splitPhrases('咳嗽， 咳痰、发热,,')).toEqual(['咳嗽', '咳痰', '发热'])
    expect(splitPhrases(undefined)).toEqual([])
  })

  it('removing the second of three phrases joins the other two by "，"', () => {
    expect(togglePhrase('咳嗽，咳痰、发热', '咳痰')).toEqual({ text: '咳嗽，发热', action: 'remove' })
    expect(togglePhrase('咳嗽', '咽痛')).toEqual({ text: '咳嗽，咽痛', action: 'add' })
    expect(togglePhrase('', '咽痛')).toEqual({ text: '咽痛', action: 'add' })
  })
})
