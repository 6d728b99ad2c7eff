// Birthday, sex and age from a resident ID number.
import { toText } from '@/shell/utils/format'
import { calcExactAge } from '@/shell/utils/age'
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
  const id = toText(number).trim()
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
