// The archive dialog's form: its empty state, the ID number rule and what a valid number fills in.
import type { PatientArchive } from '@/front-desk/types'
import { formatAge, toText } from '@/shell/utils/format'
import { parseIdCard } from '@/front-desk/utils/idCard'
import { patientAge } from '@/shell/utils/age'

/** 15 digits, 18 digits, or 17 digits and a check character (a digit, X or x). */
export const ID_CARD_PATTERN = /^(\d{15}|\d{17}[\dXx])$/

/** An empty number passes: the archive's ID number is optional. */
export const isValidIdCard = (value: unknown): boolean => {
  const text = toText(value).trim()
  return text === '' || ID_CARD_PATTERN.test(text)
}

export const emptyArchive = (): PatientArchive => ({
  id: undefined,
  patientCode: '',
  name: '',
  idType: '01',
  idCard: '',
  gender: undefined,
  birthday: '',
  age: '',
  mobile: '',
  maritalStatus: undefined,
  nation: '',
  weight: '',
  job: '',
  height: '',
  address: '',
  remark: '',
  pastHistory: '',
  allergicHistory: '',
})

/** Birthday, sex and age of a complete, valid ID number; nothing for any other text. */
export function fromIdCard(value: string): Pick<PatientArchive, 'birthday' | 'gender' | 'age'> | null {
  const text = value.trim()
  if (!text || !ID_CARD_PATTERN.test(text)) return null
  const info = parseIdCard(text)
  if (!info.birthday) return null
  return { birthday: info.birthday, gender: info.gender, age: info.age }
}

export const maritalOptions = [
  { label: '未知', value: 0 },
  { label: '未婚', value: 1 },
  { label: '已婚', value: 2 },
]

/** The age text of an archive: its stored age, else the age of its birthday today. */
export const ageTextOf = (archive: PatientArchive): string => formatAge(patientAge(archive))
