// The department and ward choices of the ward screens' patient lists and trees. A refused answer
// gives null (the choices stay as they were); a failed request throws for the caller to log.
import { getWardsByDept } from '@/orders/api/clinical'
import { getWardList } from '@/inpatient/api/ward'
import { getDepartmentList } from '@/shell/api/lookup'
import { succeeded } from '@/shell/utils/feedback'
import { toList, toText } from '@/shell/utils/format'

export interface Choice {
  value: string
  label: string
}

type Row = Record<string, unknown>
const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export async function departmentChoices(): Promise<Choice[] | null> {
  const res = await getDepartmentList()
  if (!succeeded(res)) return null
  return toList<Row>(res.result).map((d) => ({
    value: toText(d.id) || toText(d.deptId),
    label: toText(d.departmentName) || toText(d.deptName),
  }))
}

/** The wards of a department, or without one the institution's (`query` narrows those). */
export async function wardChoices(deptId: unknown, query?: Row): Promise<Choice[] | null> {
  if (isSet(deptId)) {
    const res = await getWardsByDept(deptId as string | number)
    if (!succeeded(res)) return null
    return toList<Row>(res.result).map((w) => ({
      value: toText(w.id) || toText(w.value) || toText(w.wardId),
      label: toText(w.name) || toText(w.label) || toText(w.wardName),
    }))
  }
  const res = await getWardList(query)
  if (!succeeded(res)) return null
  return toList<Row>(res.result).map((w) => ({ value: toText(w.id), label: toText(w.name) }))
}

/** Whether the department a ward answer was asked for is still the chosen one. */
export const sameDept = (asked: unknown, chosen: unknown) =>
  isSet(asked) ? asked === chosen : !isSet(chosen)
