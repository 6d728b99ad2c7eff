import { beforeEach, describe, expect, it, vi } from 'vitest'
import { watch } from 'vue'
import type { DiagnosisItem } from '@/insurance/types'

const api = vi.hoisted(() => ({ getClinicalDiagnosisPage: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn(), warning: vi.fn() }))
vi.mock('@/insurance/api/chs', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, warning: ui.warning, success: vi.fn(), info: vi.fn() },
}))

import { useDiagnosisPicker, type DiagnosisPickerProps, type PickerTable } from './useDiagnosisPicker'

const item = (code: string): DiagnosisItem => ({ diagnoseCode: code, diagnoseName: `名称${code}` })
const pages: Record<number, DiagnosisItem[]> = {
  1: [item('A01'), item('A02'), item('A03')],
  2: [item('B01'), item('B02')],
}

/** A table that keeps its checks and reports them the way the list's table does. */
function fakeTable(onChange: (rows: DiagnosisItem[]) => void): PickerTable & { checked: DiagnosisItem[] } {
  const t = {
    checked: [] as DiagnosisItem[],
    clearSelection() {
      t.checked = []
      onChange([])
    },
    toggleRowSelection(row: DiagnosisItem, selected?: boolean) {
      const on = selected ?? !t.checked.includes(row)
      t.checked = on ? [...t.checked.filter((r) => r !== row), row] : t.checked.filter((r) => r !== row)
      onChange([...t.checked])
    },
    setCurrentRow: vi.fn(),
  }
  return t
}

function setup(over: Partial<DiagnosisPickerProps> = {}) {
  const props: DiagnosisPickerProps = {
    type: '2',
    single: false,
    initialSelection: [],
    disabledSelection: [],
    ...over,
  }
  const events = { submit: vi.fn(), close: vi.fn() }
  // The table reports to the picker made just below it; no report comes before that.
  const table = fakeTable((rows) => picker.onSelectionChange(rows))
  const picker = useDiagnosisPicker(props, () => table, events)
  // Like the list's table, it drops its checks (and says so) as soon as its rows change.
  watch(picker.rows, () => table.clearSelection(), { flush: 'sync' })
  return { picker, table, events }
}

const sent = () => api.getClinicalDiagnosisPage.mock.calls.map((c) => c[0] as Record<string, unknown>)
const codes = (rows: DiagnosisItem[]) => rows.map((r) => r.diagnoseCode)

beforeEach(() => {
  vi.clearAllMocks()
  api.getClinicalDiagnosisPage.mockImplementation((q: { pageNum: number }) =>
    Promise.resolve({ code: 200, message: '', result: { list: pages[q.pageNum] ?? [], total: 5 } }),
  )
})

describe('useDiagnosisPicker', () => {
  it('keeps a page-1 choice while page 2 is checked and submits both', async () => {
    const { picker, table, events } = setup({ patientId: 7 })
    await picker.open()
    expect(sent()[0]).toEqual({
      condition: '',
      pyInitial: '',
      type: '2',
      isRecommend: '1',
      pageNum: 1,
      pageSize: 20,
      patientId: 7,
    })
    picker.onRowClick(picker.rows.value[1])
    await picker.handleCurrentChange(2)
    // The redraw of page 2 clears the checks; the page-1 choice stays.
    expect(codes(picker.chosen.value)).toEqual(['A02'])
    picker.onRowClick(picker.rows.value[0])
    await picker.handleCurrentChange(1)
    expect(codes(table.checked)).toEqual(['A02'])
    picker.submit()
    expect(codes(events.submit.mock.calls[0][0] as DiagnosisItem[])).toEqual(['A02', 'B01'])
    expect(events.close).toHaveBeenCalled()
    expect(picker.chosen.value).toEqual([])
  })

  it('never checks or submits a disabled row, even one of the initial selection', async () => {
    const { picker, table, events } = setup({
      initialSelection: [item('A01'), item('A03')],
      disabledSelection: [item('A01')],
    })
    await picker.open()
    expect(codes(table.checked)).toEqual(['A03'])
    expect(picker.rowClassName({ row: picker.rows.value[0] })).toBe('row-disabled')
    expect(picker.rowClassName({ row: picker.rows.value[2] })).toBe('row-selected')
    picker.onRowClick(picker.rows.value[0])
    expect(codes(table.checked)).toEqual(['A03'])
    picker.submit()
    expect(codes(events.submit.mock.calls[0][0] as DiagnosisItem[])).toEqual(['A03'])
  })

  it('warns with the noun when only disabled rows are chosen', async () => {
    const { picker, events } = setup({
      type: '1',
      initialSelection: [item('B01')],
      disabledSelection: [item('B01')],
    })
    await picker.open()
    picker.submit()
    expect(ui.warning).toHaveBeenCalledWith('请选择手术')
    expect(events.submit).not.toHaveBeenCalled()
  })

  it('in single mode a click makes the only choice and highlights it', async () => {
    const { picker, table } = setup({ single: true, initialSelection: [item('A02')] })
    await picker.open()
    expect(table.setCurrentRow).toHaveBeenCalledWith(picker.rows.value[1])
    picker.onRowClick(picker.rows.value[2])
    expect(codes(picker.chosen.value)).toEqual(['A03'])
    expect(table.checked).toEqual([])
  })

  it('the active letter clicked again clears the filter; each letter loads page 1', async () => {
    const { picker } = setup()
    await picker.open()
    await picker.handleCurrentChange(2)
    await picker.chooseLetter('G')
    await picker.chooseLetter('G')
    const last = sent().slice(-2)
    expect(last.map((q) => [q.pyInitial, q.pageNum])).toEqual([
      ['G', 1],
      ['', 1],
    ])
  })

  it.each([
    [
      'a refusal shows its message',
      () => Promise.resolve({ code: 400, message: '首字母错误' }),
      '首字母错误',
    ],
    ['a failure shows 数据加载失败', () => Promise.reject(new Error('network')), '数据加载失败'],
  ])('%s and keeps the list', async (_name, answer, message) => {
    const { picker } = setup()
    await picker.open()
    api.getClinicalDiagnosisPage.mockImplementationOnce(answer)
    await picker.search()
    expect(ui.error).toHaveBeenCalledWith(message)
    expect(codes(picker.rows.value)).toEqual(['A01', 'A02', 'A03'])
  })
})
