// The skin-test record: its two results and the body of the skin-test call.

export const SKIN_TEST_OPTIONS = [
  { value: 1, label: '皮试(+)阳性不可使用' },
  { value: 2, label: '皮试(-)阴性可以使用' },
] as const

export interface SkinTestForm {
  result: number | string
  executeTime: string
  nurseId: string
}

/** The call's body, or the warning that stops it; the result travels as its text ("1", "2"). */
export function skinTestBody(
  form: SkinTestForm,
  row: { id?: unknown } | null | undefined,
):
  | { warning: string }
  | { body: { orderId: number | string; skinTestResult: string; executeTime: string; nurseId: string } } {
  const result = String(form.result)
  if (!['1', '2'].includes(result) || !form.executeTime || !form.nurseId) return { warning: '请完善皮试信息' }
  const id = row?.id
  if (typeof id !== 'number' && (typeof id !== 'string' || id === '')) return { warning: '医嘱数据缺失' }
  return {
    body: { orderId: id, skinTestResult: result, executeTime: form.executeTime, nurseId: form.nurseId },
  }
}
