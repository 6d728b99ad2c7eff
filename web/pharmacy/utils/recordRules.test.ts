import { describe, expect, it } from 'vitest'
import { contentError, minConversionError, retailPriceError } from '@/pharmacy/utils/recordRules'

describe('record field rules', () => {
  const western = { projectType: 'WESTERN_MEDICINE' }
  const pieces = { projectType: 'CHINESE_MEDICINE_DECOCTION_PIECES' }
  it.each([
    ['western, empty content', contentError(western), '请输入含量'],
    ['herbal pieces, empty dose', contentError(pieces), '请输入剂量'],
    ['dose without its unit', contentError({ ...pieces, content: 5 }), '请选择剂量单位'],
    ['content 0 is a content', contentError({ ...western, content: 0, contentUnit: 'g' }), undefined],
    ['inventory detail passes empty', contentError(western, true), undefined],
    ['no retail price', retailPriceError({ unit: '盒' }), '请输入单价'],
    ['price without unit', retailPriceError({ retailPrice: '1' }), '请选择单价单位'],
    ['no min conversion', minConversionError({ minUnit: '片' }), '请输入最小包装数量'],
    ['min conversion without unit', minConversionError({ minConversion: 10 }), '请选择最小包装数量单位'],
  ])('%s', (_, actual, expected) => {
    expect(actual).toBe(expected)
  })
})
