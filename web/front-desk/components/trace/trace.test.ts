import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'

const api = vi.hoisted(() => ({
  saveChargeTraceCodes: vi.fn(),
  message: { error: vi.fn(), success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))
vi.mock('@/front-desk/api/charge', () => ({ saveChargeTraceCodes: api.saveChargeTraceCodes }))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: api.message }))

import TraceCodeDialog from './TraceCodeDialog.vue'
import SourceCodeReduce from './SourceCodeReduce.vue'
import { cutAtLineBreak, splitFlagOf } from './traceCodes'
import type { TraceCodeLine } from '@/front-desk/api/charge'

beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
})
enableAutoUnmount(afterEach)

describe('trace-code rules', () => {
  it.each([
    ['retail unit is the stocked unit', { retailUnit: '盒', unit: '粒', warehousingUnit: '盒' }, 0],
    ['unit is the stocked unit', { retailUnit: '粒', unit: '盒', warehousingUnit: '盒' }, 0],
    ['sold by the smallest unit', { retailUnit: '粒', unit: '粒', warehousingUnit: '盒' }, 1],
    ['no retail unit, unit differs', { unit: '片', warehousingUnit: '盒' }, 1],
  ])('splitFlag: %s', (_, line, flag) => {
    expect(splitFlagOf(line)).toBe(flag)
  })

  it('a scanned text is cut before its line break', () => {
    expect(cutAtLineBreak('81234567890123456789\r\n')).toBe('81234567890123456789')
    expect(cutAtLineBreak('8123\nrest')).toBe('8123')
    expect(cutAtLineBreak('  ')).toBe('')
  })
})

const line = (over: Partial<TraceCodeLine> = {}): TraceCodeLine => ({
  id: 41,
  projectName: '阿莫西林胶囊',
  num: 2,
  unit: '盒',
  retailUnit: '盒',
  warehousingUnit: '盒',
  traceCodeList: [],
  ...over,
})

async function openTrace(props: Record<string, unknown>) {
  const w = mount(TraceCodeDialog, { props: { visible: true, ...props }, attachTo: document.body })
  await flushPromises()
  return w
}
const input = () => document.querySelector<HTMLInputElement>('.trace-code__input input')
async function scan(code: string) {
  const field = input()!
  field.value = code
  field.dispatchEvent(new Event('input'))
  await nextTick()
  field.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter' }))
  await flushPromises()
}
const rowTexts = () => [...document.querySelectorAll('.trace-code__table tbody tr')].map((r) => r.textContent)
const ok = () => document.querySelector<HTMLElement>('.pub_dialog-ok')!.click()

describe('TraceCodeDialog', () => {
  it('takes as many codes as the line counts, newest first, and refuses one more', async () => {
    await openTrace({ data: line(), status: 1 })
    await scan('CODE-A')
    await scan('CODE-B')
    await scan('CODE-C')
    expect(api.message.error).toHaveBeenCalledWith('溯源码数量不能大于项目数量，请删除后添加~')
    expect(input()!.value).toBe('')
    const rows = rowTexts()
    expect(rows).toHaveLength(2)
    expect(rows[0]).toContain('CODE-B')
    expect(rows[1]).toContain('CODE-A')
    expect(document.querySelector('.trace-code__count')!.textContent).toMatch(/共\s*2\s*条/)
  })

  it('a returned code is marked and cannot be deleted', async () => {
    const traceCodeList = [
      { traceCode: 'BACK', splitFlag: 0, createdAt: '2026-01-02 10:00:00', returnFlag: 1 },
      { traceCode: 'KEPT', splitFlag: 0, createdAt: '2026-01-02 10:00:00', returnFlag: 0 },
    ]
    await openTrace({ data: line({ traceCodeList }), status: 1 })
    const rows = [...document.querySelectorAll('.trace-code__table tbody tr')]
    expect(rows[0]!.textContent).toContain('(已退)')
    const deletes = rows.map((r) => r.querySelector<HTMLButtonElement>('button.el-button--danger')!)
    expect(deletes[0]!.disabled).toBe(true)
    deletes[0]!.click()
    deletes[1]!.click()
    await flushPromises()
    expect(rowTexts()).toHaveLength(1)
    expect(rowTexts()[0]).toContain('BACK')
  })

  it('status 1 hands the list back without saving; status 2 saves it with the line at once', async () => {
    const w1 = await openTrace({ data: line(), status: 1 })
    await scan('CODE-A')
    ok()
    await flushPromises()
    expect(api.saveChargeTraceCodes).not.toHaveBeenCalled()
    expect(w1.emitted('getTraceCodeList')![0]![0]).toMatchObject([{ traceCode: 'CODE-A', splitFlag: 0 }])
    expect(w1.emitted('close')).toHaveLength(1)
    w1.unmount()
    document.body.innerHTML = ''

    api.saveChargeTraceCodes.mockResolvedValue({ code: 200, message: 'ok', result: null })
    const w2 = await openTrace({ data: line(), status: '2' })
    await scan('CODE-B')
    ok()
    await flushPromises()
    expect(api.saveChargeTraceCodes).toHaveBeenCalledWith({
      chargeProjectId: 41,
      traceCodeList: [expect.objectContaining({ traceCode: 'CODE-B' })],
    })
    expect(api.message.success).toHaveBeenCalledWith('溯源码添加成功')
    expect(w2.emitted('getTraceCodeList')).toHaveLength(1)
  })

  it('a refused save keeps the dialog open with its codes', async () => {
    api.saveChargeTraceCodes.mockResolvedValue({ code: 500, message: '收费单已结算', result: null })
    const w = await openTrace({ data: line(), status: 2 })
    await scan('CODE-A')
    ok()
    await flushPromises()
    expect(api.message.error).toHaveBeenCalledWith('收费单已结算')
    expect(w.emitted('getTraceCodeList')).toBeUndefined()
    expect(w.emitted('close')).toBeUndefined()
    expect(rowTexts()).toHaveLength(1)
  })

  it('a bill past charging only shows its codes: no input, no delete, confirm just closes', async () => {
    const traceCodeList = [{ traceCode: 'SOLD', splitFlag: 1, createdAt: '2026-01-02 10:00:00' }]
    const w = await openTrace({ data: line({ traceCodeList }), status: 3 })
    expect(input()).toBeNull()
    expect(document.querySelector('.trace-code__table tbody button')).toBeNull()
    ok()
    await flushPromises()
    expect(api.saveChargeTraceCodes).not.toHaveBeenCalled()
    expect(w.emitted('getTraceCodeList')).toBeUndefined()
    expect(w.emitted('close')).toHaveLength(1)
  })
})

describe('SourceCodeReduce', () => {
  const collected = [
    { traceCode: 'C1', splitFlag: 0, createdAt: '2026-01-02 10:00:00' },
    { traceCode: 'C2', splitFlag: 1, createdAt: '2026-01-02 10:00:00', returnFlag: 1 },
    { traceCode: 'C3', splitFlag: 0, createdAt: '2026-01-02 10:00:00' },
  ]
  async function openReduce(traceCodes: string[] = []) {
    const w = mount(SourceCodeReduce, {
      props: { visible: true, data: line({ traceCodeList: collected, traceCodes }) },
      attachTo: document.body,
    })
    await flushPromises()
    return w
  }
  const area = () => document.querySelector<HTMLTextAreaElement>('.source-code__input textarea')!
  async function type(text: string) {
    area().value = text
    area().dispatchEvent(new Event('input'))
    await flushPromises()
  }
  const chosen = () =>
    [...document.querySelectorAll('.source-code__chosen')].map((e) => e.textContent?.trim())

  it.each([
    ['a code not on the line', 'NOPE\n', '该溯源码在本次订单中不存在', 'NOPE'],
    ['a code already chosen', 'C1\n', '请勿重复添加~', 'C1'],
  ])('refuses %s and keeps it in the input', async (_, text, message, left) => {
    await openReduce(['C1'])
    await type(text)
    expect(api.message.error).toHaveBeenCalledWith(message)
    expect(area().value).toBe(left)
    expect(chosen()).toEqual(['1. C1'])
  })

  it('a scanned code goes to the top; a returned code has no add button; confirm hands the codes back', async () => {
    const w = await openReduce(['C1'])
    await type('C3\r\n')
    expect(area().value).toBe('')
    expect(chosen()).toEqual(['1. C3', '2. C1'])
    const adds = [...document.querySelectorAll<HTMLButtonElement>('tbody button')]
    expect(adds.map((b) => b.disabled)).toEqual([false, true, false])
    ok()
    await flushPromises()
    expect(w.emitted('getTraceCodeList')).toEqual([[['C3', 'C1']]])
    expect(w.emitted('close')).toHaveLength(1)
  })
})
