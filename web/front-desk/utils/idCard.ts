// Birthday, sex and age from a resident ID number, and the exact age text of a birthday.
export interface IdCardInfo {
  /** "YYYY-MM-DD", "" when the number is neither 15 nor 18 characters long */
  birthday: string
  /** the age text: `calcExactAge` for 18 characters, whole years + "岁" for 15 */
  age: string
  /** 1 男 (odd sex digit), 2 女 (even); none when the number was not read */
  gender?: 1 | 2
}

const sexOf = (digit: string): 1 | 2 => (Number(digit) % 2 === 1 ? 1 : 2)

/** Reads numbers of 15 or 18 characters; any other length gives empty fields. */
export function parseIdCard(number: string | number | null | undefined): IdCardInfo {
  const id = number === null || number === undefined ? '' : String(number).trim()
  if (id.length === 18) {
    const birthday = `${id.slice(6, 10)}-${id.slice(10, 12)}-${id.slice(12, 14)}`
    return { birthday, age: calcExactAge(birthday), gender: sexOf(id[16]) }
  }
  if (id.length === 15) {
    const yy = Number(id.slice(6, 8))
    const mm = Number(id.slice(8, 10))
    const dd = Number(id.slice(10, 12))
    const birthday = `19${id.slice(6, 8)}-${id.slice(8, 10)}-${id.slice(10, 12)}`
    const today = new Date()
    let years = today.getFullYear() - (1900 + yy)
    const month = today.getMonth() + 1
    if (month < mm || (month === mm && today.getDate() < dd)) years--
    return { birthday, age: `${years}岁`, gender: sexOf(id[14]) }
  }
  return { birthday: '', age: '' }
}

/**
 * The age text of a patient: the stored one, else the age of the birthday today (an archive filed
 * with a birthday but no age text, as a registration or the insurance reads it, still shows one).
 */
export function patientAge(patient: { age?: unknown; birthday?: unknown } | null | undefined): string {
  const stored = patient?.age
  if (typeof stored === 'number') return String(stored)
  if (typeof stored === 'string' && stored.trim() !== '') return stored
  return typeof patient?.birthday === 'string' ? calcExactAge(patient.birthday) : ''
}

const isLeap = (y: number) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0

function monthLength(year: number, month: number): number {
  if (month === 2) return isLeap(year) ? 29 : 28
  return [4, 6, 9, 11].includes(month) ? 30 : 31
}

/**
 * The age of a "YYYY-MM-DD" birthday today: "N岁M月D天" with the zero parts left out ("3月 5天"
 * keeps a blank between months and days). Borrowed days come from the length of the current month.
 * "" for an empty or unreadable birthday, for a birthday after today and for today itself.
 */
export function calcExactAge(birthday: string | null | undefined): string {
  if (!birthday) return ''
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(String(birthday).trim())
  if (!m) return ''
  const [by, bm, bd] = [Number(m[1]), Number(m[2]), Number(m[3])]
  const today = new Date()
  const ty = today.getFullYear()
  const tm = today.getMonth() + 1
  const td = today.getDate()

  let years = ty - by
  let months = tm - bm
  if (months < 0) {
    years--
    months = 12 + tm - bm
  }
  let days = td - bd
  if (days < 0) {
    months--
    days += monthLength(ty, tm)
    if (months < 0) {
      months = 11
      years--
    }
  }
  // A birthday still to come has no age.
  if (years < 0) return ''

  if (years > 0 && months > 0 && days > 0) return `${years}岁${months}月${days}天`
  if (years > 0 && months > 0) return `${years}岁${months}月`
  if (years > 0 && days > 0) return `${years}岁${days}天`
  if (years > 0) return `${years}岁`
  if (months > 0 && days > 0) return `${months}月 ${days}天`
  if (months > 0) return `${months}月`
  if (days > 0) return `${days}天`
  return ''
}
