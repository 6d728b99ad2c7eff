// The deposit dialog's amount in Chinese capitals ("壹万零壹元整").
import { formatAmount, parseDecimal } from '@/shell/utils/money'

const NUMERALS = '零壹贰叁肆伍陆柒捌玖'
// The places inside a group of four, from the left.
const PLACES = ['仟', '佰', '拾', '']
const MAX_INTEGER_DIGITS = 9

/**
 * The amount, rounded to two decimals, in capitals: "零元整" for 0, "" for what is no amount, a
 * negative one, or one of ten or more integer digits (no deposit is that large). Without an integer
 * part the text starts at the decimals: 0.5 is "伍角", as receipts write it.
 */
export function toCapitalAmount(value: unknown): string {
  const amount = parseDecimal(value)
  if (!amount || amount.units < 0n) return ''
  const [whole, decimals] = formatAmount(amount, 2).split('.')
  if (whole.length > MAX_INTEGER_DIGITS) return ''
  if (whole === '0' && decimals === '00') return '零元整'

  let out = ''
  if (whole !== '0') {
    let pendingZero = false
    let groupHeld = false
    for (let i = 0; i < whole.length; i++) {
      const fromRight = whole.length - 1 - i
      const digit = Number(whole[i])
      if (digit === 0) {
        if (out !== '') pendingZero = true
      } else {
        if (pendingZero) out += NUMERALS[0]
        pendingZero = false
        out += NUMERALS[digit] + PLACES[3 - (fromRight % 4)]
        groupHeld = true
      }
      // Leaving the 亿 group (fromRight 8) or the 万 group (fromRight 4).
      if (fromRight === 8 || fromRight === 4) {
        if (groupHeld) out += fromRight === 8 ? '亿' : '万'
        groupHeld = false
      }
    }
    out += '元'
  }
  if (decimals === '00') return out + '整'
  if (decimals[0] !== '0') out += NUMERALS[Number(decimals[0])] + '角'
  if (decimals[1] !== '0') out += NUMERALS[Number(decimals[1])] + '分'
  return out
}
