// The diagnosis overview arrives in three shapes (nested lists, flat lists, plain lists); the
// diagnosis panel reads one.

export interface DiagnosisOverview {
  record: Record<string, unknown> | null
  westernList: Record<string, unknown>[]
  chineseList: Record<string, unknown>[]
  operationList: Record<string, unknown>[]
  nursingList: Record<string, unknown>[]
}

type Source = Record<string, unknown>

const listOf = (value: unknown): Source[] => (Array.isArray(value) ? (value as Source[]) : [])
const isObject = (value: unknown): value is Source =>
  typeof value === 'object' && value !== null && !Array.isArray(value)
const recordOf = (value: unknown): Source | null => (isObject(value) ? value : null)

export function normalizeDiagnosisAll(answer: unknown): DiagnosisOverview {
  const a: Source = isObject(answer) ? answer : {}
  if (isObject(a.western) && 'list' in a.western) {
    return {
      record: recordOf(a.record),
      westernList: listOf(a.western.list),
      chineseList: listOf(isObject(a.chinese) ? a.chinese.list : undefined),
      operationList: listOf(a.operations),
      nursingList: listOf(a.nursingList),
    }
  }
  if ('westernList' in a) {
    return {
      record: null,
      westernList: listOf(a.westernList),
      chineseList: listOf(a.chineseList),
      operationList: listOf(a.operationList),
      nursingList: listOf(a.nursingList),
    }
  }
  return {
    record: recordOf(a.record),
    westernList: listOf(a.western),
    chineseList: listOf(a.chinese),
    operationList: listOf(a.operations),
    nursingList: listOf(a.nursingList),
  }
}
