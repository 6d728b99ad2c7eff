// Amounts in Chinese capitals, as receipts and prescription forms print them ("壹拾元整").

const DIGITS = '零壹贰叁肆伍陆柒捌玖'
const UNITS = ['', '拾', '佰', '仟']
const GROUP_UNITS = ['', '万', '亿', '兆']
const DECIMAL_UNITS = ['角', '分', '毫', '厘']
const LIMIT = 1e15

/**
 * The amount in capitals: "" for an empty value, an amount of 1e15 or more, or one that is not a
 * non-negative number; "零元整" for zero. Up to four decimals are read (角, 分, 毫, 厘); zero
 * decimals print nothing, and an amount whose text has no decimal left ends with 整.
 */
export function upperMoney(amount: string | number | null | undefined): string {
  if (amount === null || amount === undefined || String(amount).trim() === '') return ''
  const value = Number(amount)
  // A capital text has no sign and no "NaN": such amounts print nothing rather than a wrong sum.
  if (Number.isNaN(value) || value < 0 || value >= LIMIT) return ''
  if (value === 0) return '零元整'

  // Below 1e-6 the number's text switches to exponent form; four decimals of such a value are zeros.
  const text = /e/i.test(String(value)) ? value.toFixed(10) : String(value)
  const [intText, decText = ''] = text.split('.')
  const decimals = decText.slice(0, 4)

  let out = ''
  if (Number(intText) > 0) {
    let zeros = 0
    for (let i = 0; i < intText.length; i++) {
      const digit = Number(intText[i])
      const pos = intText.length - i - 1
      const inGroup = pos % 4
      if (digit === 0) {
        zeros++
      } else {
        if (zeros > 0) out += DIGITS[0]
        zeros = 0
        out += DIGITS[digit] + UNITS[inGroup]
      }
      // A group of four zeros carries no group unit (100000000 is 壹亿, not 壹亿万).
      if (inGroup === 0 && zeros < 4) out += GROUP_UNITS[pos / 4]
    }
    out += '元'
  }
  let decimalText = ''
  for (let i = 0; i < decimals.length; i++) {
    const digit = Number(decimals[i])
    if (digit !== 0) decimalText += DIGITS[digit] + DECIMAL_UNITS[i]
  }
  out += decimalText
  if (out === '') return '零元整'
  if (decimalText === '') out += '整'
  return out
}
