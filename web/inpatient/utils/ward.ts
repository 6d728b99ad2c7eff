// Rules of the ward, room and bed screens and of the admission dialog's ward choice.
import { toText } from '@/shell/utils/format'
import type { Ward } from '@/inpatient/types'

const isId = (v: unknown): v is string | number =>
  (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v))

/** A list of texts from a list, or from JSON array text of one; null when it is neither. */
function listOf(value: unknown): string[] | null {
  let list: unknown = value
  if (typeof value === 'string') {
    try {
      list = JSON.parse(value)
    } catch {
      return null
    }
  }
  return Array.isArray(list) ? list.filter(isId).map(String) : null
}

/** Floors or department ids as texts, from a list or JSON array text; [] for anything else. */
export const parseTextList = (value: unknown): string[] => listOf(value) ?? []

/**
 * The ids (texts) of the departments a ward serves: its relatedDeptIds as a list or as JSON array
 * text, else the ids of its relatedDepts.
 */
export function wardDeptIds(ward: Ward): string[] {
  const ids = listOf(ward.relatedDeptIds)
  if (ids) return ids
  const depts = Array.isArray(ward.relatedDepts) ? ward.relatedDepts : []
  return depts
    .map((d: unknown) =>
      d && typeof d === 'object'
        ? ((d as Record<string, unknown>).id ??
          (d as Record<string, unknown>).deptId ??
          (d as Record<string, unknown>).merchantDeptId)
        : d,
    )
    .filter(isId)
    .map(String)
}

/** The wards serving the department; none without a department. */
export function wardsServing<W extends Ward>(wards: W[], deptId: unknown): W[] {
  if (!isId(deptId)) return []
  const wanted = String(deptId)
  return wards.filter((w) => wardDeptIds(w).includes(wanted))
}

/** The room editor's preview of a bed: "W - A101 - 12 床", "A101 - 12 床" without a ward name. */
export function bedPreview(wardName: unknown, roomNo: unknown, bedNo: unknown): string {
  const tail = `${toText(roomNo)} - ${toText(bedNo)} 床`
  return toText(wardName) ? `${toText(wardName)} - ${tail}` : tail
}

/** The bed list's own form of the same text: "W - A101-12 床". */
export function bedListPreview(wardName: unknown, roomNo: unknown, bedNo: unknown): string {
  return `${toText(wardName)} - ${toText(roomNo)}-${toText(bedNo)} 床`
}

/**
 * Request tickets of one list: `take()` before a request, `current(t)` when its answer arrives. Only
 * the answer of the last request taken is current, so a slow answer for an earlier choice never
 * overwrites the list of the choice now shown.
 */
export function requestTickets() {
  let last = 0
  return {
    take: () => ++last,
    current: (ticket: number) => ticket === last,
  }
}
