import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import DrugSearch from '@/shell/components/DrugSearch.vue'
import {
  isBarcode,
  isCodeText,
  isTraceCode,
  placePanel,
  TRACE_CODE_MIN_LENGTH,
} from '@/shell/composables/drugSearchRules'

beforeEach(() => {
  vi.useFakeTimers()
  document.body.innerHTML = ''
})
enableAutoUnmount(afterEach)
afterEach(() => vi.useRealTimers())

const BARCODE13 = '6901234567892'
const TRACE20 = '81234567890123456789'

function box(props: Record<string, unknown> = {}) {
  const w = mount(DrugSearch, { props, attachTo: document.body })
  const type = async (text: string) => {
    await w.find('input').setValue(text)
    await nextTick()
  }
  // A text input drops line breaks from its value, so a scanner's line end reaches the box only
  // through the model.
  const feed = async (text: string) => {
    w.findComponent({ name: 'ElInput' }).vm.$emit('update:modelValue', text)
    await nextTick()
  }
  return { w, type, feed }
}

describe('code rules', () => {
  it.each([
    ['69123456', 0, false, true],
    ['68123456', 0, false, false],
    ['123456789012', 0, false, true],
    [BARCODE13, 0, false, true],
    ['12345678901234', 0, false, true],
    ['123456789012345', 0, false, false],
    ['123456789012345', 15, false, true],
    [TRACE20, 0, false, false],
    [TRACE20, 0, true, true],
    ['6901234567892A', 0, true, false],
  ])('%s (barcode minimum %i, trace codes %s) is a code: %s', (text, min, trace, expected) => {
    expect(isCodeText(text, trace, min)).toBe(expected)
  })

  it('trace codes are all digits and at least 20 long', () => {
    expect(TRACE_CODE_MIN_LENGTH).toBe(20)
    expect([isTraceCode(TRACE20), isTraceCode(TRACE20.slice(1)), isTraceCode(TRACE20 + 'x')]).toEqual([
      true,
      false,
      false,
    ])
    expect(isBarcode(TRACE20)).toBe(false)
  })
})

describe('panel placement', () => {
  const windowHeight = 900
  it.each([
    // [box top, box bottom, clip top, clip bottom] → upward, table height
    [632, 650, 32, 900, true, 420], // 250 below, 600 above
    [100, 130, 0, 900, false, 500], // plenty below: capped at 500
    [600, 630, 500, 900, false, 200], // 270 below, 100 above: stays down, at least 200
  ])('box %i–%i in clip %i–%i: upward %s, height %i', (top, bottom, ct, cb, upward, height) => {
    const p = placePanel({ top, bottom, left: 40 }, { top: ct, bottom: cb }, 300, windowHeight)
    expect([p.upward, p.tableHeight]).toEqual([upward, height])
    expect(p.style.left).toBe('40px')
    expect(p.style.width).toBe('300px')
    if (upward) expect(p.style.bottom).toBe(`${windowHeight - top}px`)
  })

  it('downwards the panel is pulled up so it stays inside the clip', () => {
    // 220 below, 150 above: down, at the 200 px minimum; 680 + 200 + 45 > 900, so top = 900 - 245
    const p = placePanel({ top: 650, bottom: 680, left: 0 }, { top: 500, bottom: 900 }, 300, 900)
    expect(p.upward).toBe(false)
    expect(p.tableHeight).toBe(200)
    expect(p.style.top).toBe('655px')
  })
})

describe('DrugSearch', () => {
  it('a scanner typing a barcode and a line end submits once with source "scan" and empties the box', async () => {
    const { w, feed } = box()
    await feed(`${BARCODE13}\n`)
    vi.advanceTimersByTime(500)
    await flushPromises()
    expect(w.emitted('submit')).toEqual([[{ keyword: BARCODE13, source: 'scan', isCode: true }]])
    expect(w.emitted('search')).toBeUndefined()
    expect((w.find('input').element as HTMLInputElement).value).toBe('')
  })

  it.each([
    [false, 0],
    [true, 300],
  ])('a typed barcode with scan %s submits after %i ms', async (scan, wait) => {
    const { w, type } = box({ scan })
    await type(BARCODE13)
    if (wait) {
      vi.advanceTimersByTime(wait - 1)
      expect(w.emitted('submit')).toBeUndefined()
      vi.advanceTimersByTime(1)
    }
    expect(w.emitted('submit')).toEqual([[{ keyword: BARCODE13, source: 'auto', isCode: true }]])
  })

  it.each([
    [false, 0],
    [true, 300],
  ])(
    'a code that submitted itself (scan %s, %i ms) is not submitted again by the Enter after it',
    async (scan, wait) => {
      const { w, type } = box({ scan })
      await type(BARCODE13)
      vi.advanceTimersByTime(wait)
      await w.find('input').trigger('keydown', { key: 'Enter' })
      expect(w.emitted('submit')).toEqual([[{ keyword: BARCODE13, source: 'auto', isCode: true }]])
      // Typed again, the same code is a new scan.
      await type('')
      await type(BARCODE13)
      vi.advanceTimersByTime(wait)
      expect(w.emitted('submit')).toHaveLength(2)
    },
  )

  it.each([
    [false, 'search'],
    [true, 'submit'],
  ])('a 20-digit text with enableTraceCode %s is emitted as %s', async (enableTraceCode, event) => {
    const { w, type } = box({ enableTraceCode })
    await type(TRACE20)
    vi.advanceTimersByTime(300)
    expect(Object.keys(w.emitted()).filter((e) => e === 'search' || e === 'submit')).toEqual([event])
  })

  it('typing a name searches after the pause, once, with the trimmed text and opens the panel', async () => {
    const { w, type } = box()
    await type('阿')
    vi.advanceTimersByTime(200)
    await type(' 阿莫 ')
    vi.advanceTimersByTime(299)
    expect(w.emitted('search')).toBeUndefined()
    vi.advanceTimersByTime(1)
    await nextTick()
    expect(w.emitted('search')).toEqual([['阿莫']])
    expect(document.querySelector('.drug-search-panel')?.textContent).toContain('加载中...')
    await w.setProps({ tableData: [] })
    expect(document.querySelector('.drug-search-panel')?.textContent).toContain('暂无数据')
  })

  it.each([
    ['clear', ''],
    ['keep', '阿莫'],
  ])(
    'choosing a row with selectBehavior "%s" closes the panel and leaves "%s"',
    async (selectBehavior, left) => {
      const { w, type } = box({ selectBehavior })
      await type('阿莫')
      vi.advanceTimersByTime(300)
      await w.setProps({
        tableData: [{ projectName: '阿莫西林胶囊', projectCode: 'X1', spec: '0.25g', unit: '盒' }],
      })
      await flushPromises()
      await nextTick()
      const cell = document.querySelector<HTMLElement>('.drug-search-panel .el-table__row')!
      expect(cell.textContent).toContain('阿莫西林胶囊')
      cell.click()
      await nextTick()
      vi.advanceTimersByTime(300)
      expect(w.emitted('select')).toEqual([
        [{ row: expect.objectContaining({ projectCode: 'X1' }), isCode: false }],
      ])
      expect(document.querySelector('.drug-search-panel')).toBeNull()
      expect((w.find('input').element as HTMLInputElement).value).toBe(left)
      expect(w.emitted('search')).toHaveLength(1)
    },
  )

  it('with searching disabled typing emits nothing and a click emits blocked', async () => {
    const { w, type } = box({ searchEnabled: false })
    await type('阿莫')
    await type(BARCODE13)
    vi.advanceTimersByTime(1000)
    expect(w.emitted('search')).toBeUndefined()
    expect(w.emitted('submit')).toBeUndefined()
    await w.find('.drug-search').trigger('click')
    expect(w.emitted('blocked')).toHaveLength(1)
  })

  it('Enter searches the current text at once; a click on the empty box searches ""', async () => {
    const { w, type } = box()
    await w.find('.drug-search').trigger('click')
    expect(w.emitted('search')).toEqual([['']])
    await type('布洛芬')
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('search')).toEqual([[''], ['布洛芬']])
    vi.advanceTimersByTime(300)
    expect(w.emitted('search')).toHaveLength(2)
  })

  it('the clear button with the panel closed only cancels the pending search', async () => {
    const { w, type } = box()
    await type('阿莫')
    await w.find('.el-input__wrapper').trigger('mouseenter')
    // The clear icon sits inside the box, so its click also reaches the box's own click handler.
    await w.find('.el-input__clear').trigger('click')
    await flushPromises()
    vi.advanceTimersByTime(1000)
    await nextTick()
    expect((w.find('input').element as HTMLInputElement).value).toBe('')
    expect(w.emitted('search')).toBeUndefined()
    expect(document.querySelector('.drug-search-panel')).toBeNull()
    // The next click on the emptied box is an ordinary one again.
    await w.find('.drug-search').trigger('click')
    expect(w.emitted('search')).toEqual([['']])
  })

  it('emitOnEmpty false: emptying the box searches nothing', async () => {
    const { w, type } = box({ emitOnEmpty: false })
    await type('x')
    await type('')
    vi.advanceTimersByTime(300)
    expect(w.emitted('search')).toBeUndefined()
  })

  it('a mouse press outside box and panel closes the panel', async () => {
    const { type } = box()
    await type('阿莫')
    vi.advanceTimersByTime(300)
    await nextTick()
    expect(document.querySelector('.drug-search-panel')).not.toBeNull()
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    await nextTick()
    expect(document.querySelector('.drug-search-panel')).toBeNull()
  })
})
