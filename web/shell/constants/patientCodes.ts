// The gender and bed-status code sets of every screen that shows a patient. Codes are compared as
// text: the server sends some as numbers and some as texts.
import type { Option } from '@/shell/constants/options'

export interface CodeTag {
  label: string
  color: string
}

const GENDER_TAGS: Record<string, CodeTag> = {
  '0': { label: '-', color: '#000' },
  '1': { label: '男', color: '#337ecc' },
  '2': { label: '女', color: '#f45656' },
}

/** The label and colour of a gender code; an unknown or missing code reads as 0. */
export function getGenderTag(code: unknown): CodeTag {
  return GENDER_TAGS[String(code)] ?? GENDER_TAGS['0']
}

/** Bed states; the codes are texts. */
export const bedStatusOptions: (Option<string> & { color: string })[] = [
  { label: '待分床', value: '1', color: '#e6a23c' },
  { label: '已分床', value: '2', color: '#67c23a' },
  { label: '待换床', value: '3', color: '#409eff' },
  { label: '已结床', value: '4', color: '#909399' },
]

export const bedStatusLabels: Record<string, string> = Object.fromEntries(
  bedStatusOptions.map((o) => [o.value, o.label]),
)
