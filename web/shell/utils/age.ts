// The age text of a patient, and the exact age text of a birthday, as every screen that shows a
// patient reads them.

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
