// The one money and quantity module of the interface. Amounts are exact decimals, an integer scaled by a
// power of ten, so that no binary fraction creeps in between a price, a count and the text on screen:
// 0.1 + 0.2 is 0.3 here, and 1.005 rounds to 1.01 as a cashier would. Numbers coming from the server are
// read through their shortest decimal text (String(1.005) is "1.005"), which is what the server meant.

/** value = units / 10^scale, scale >= 0. */
export interface Decimal {
  readonly units: bigint
  readonly scale: number
}

/** Anything the module reads as an amount. */
export type Amount = Decimal | number | string | bigint

// Exponents beyond this are no amount of money or stock and would make the scaled integer huge.
const MAX_EXPONENT = 100
const NUMBER_TEXT = /^([+-])?(\d*)(?:\.(\d*))?(?:e([+-]?\d+))?$/i

const pow10 = (n: number): bigint => 10n ** BigInt(n)
const abs = (n: bigint): bigint => (n < 0n ? -n : n)

export const ZERO: Decimal = Object.freeze({ units: 0n, scale: 0 })

function isDecimal(value: unknown): value is Decimal {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as Decimal).units === 'bigint' &&
    Number.isInteger((value as Decimal).scale) &&
    (value as Decimal).scale >= 0
  )
}

/**
 * The exact decimal of a number, a decimal text ("12", "-0.5", ".5", "1e-3"; blanks around it allowed)
 * or a bigint; null for anything else (empty text, "abc", "1,000", NaN, Infinity, null, booleans).
 */
export function parseDecimal(value: unknown): Decimal | null {
  if (isDecimal(value)) return value
  if (typeof value === 'bigint') return { units: value, scale: 0 }
  let text: string
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null
    text = String(value)
  } else if (typeof value === 'string') {
    text = value.trim()
  } else {
    return null
  }
  const match = NUMBER_TEXT.exec(text)
  if (!match) return null
  const [, sign, whole = '', fraction = '', exponent] = match
  if (whole === '' && fraction === '') return null
  const shift = exponent === undefined ? 0 : Number(exponent)
  if (Math.abs(shift) > MAX_EXPONENT) return null
  let units = BigInt(`${whole || '0'}${fraction}`)
  let scale = fraction.length - shift
  if (scale < 0) {
    units *= pow10(-scale)
    scale = 0
  }
  return { units: sign === '-' ? -units : units, scale }
}

/** parseDecimal that refuses bad input: arithmetic on a non-number is a caller's fault. */
export function toDecimal(value: Amount): Decimal {
  const decimal = parseDecimal(value)
  if (!decimal) throw new RangeError(`not a decimal number: ${String(value)}`)
  return decimal
}

/** True for what parseDecimal reads as a number. */
export const isAmount = (value: unknown): value is Amount => parseDecimal(value) !== null

function rescale(d: Decimal, scale: number): bigint {
  return d.units * pow10(scale - d.scale)
}

function aligned(a: Amount, b: Amount): [bigint, bigint, number] {
  const x = toDecimal(a)
  const y = toDecimal(b)
  const scale = Math.max(x.scale, y.scale)
  return [rescale(x, scale), rescale(y, scale), scale]
}

export function add(a: Amount, b: Amount): Decimal {
  const [x, y, scale] = aligned(a, b)
  return { units: x + y, scale }
}

export function subtract(a: Amount, b: Amount): Decimal {
  const [x, y, scale] = aligned(a, b)
  return { units: x - y, scale }
}

/** The exact sum of every amount; ZERO for none. */
export function sum(values: Iterable<Amount>): Decimal {
  let total: Decimal = ZERO
  for (const value of values) total = add(total, value)
  return total
}

export function multiply(a: Amount, b: Amount): Decimal {
  const x = toDecimal(a)
  const y = toDecimal(b)
  return { units: x.units * y.units, scale: x.scale + y.scale }
}

// Integer division rounding half away from zero (0.5 → 1, -0.5 → -1).
function divideHalfUp(numerator: bigint, denominator: bigint): bigint {
  const negative = numerator < 0n !== denominator < 0n
  const n = abs(numerator)
  const d = abs(denominator)
  let q = n / d
  if ((n % d) * 2n >= d) q += 1n
  return negative ? -q : q
}

/** a ÷ b rounded half up to `places` decimals; dividing by zero throws a RangeError. */
export function divide(a: Amount, b: Amount, places: number): Decimal {
  const x = toDecimal(a)
  const y = toDecimal(b)
  if (y.units === 0n) throw new RangeError('division by zero')
  const numerator = x.units * pow10(places + y.scale)
  const denominator = y.units * pow10(x.scale)
  return { units: divideHalfUp(numerator, denominator), scale: places }
}

/** Rounded half up (away from zero for negatives) to `places` decimals, and held at that scale. */
export function round(value: Amount, places = 2): Decimal {
  const d = toDecimal(value)
  if (d.scale <= places) return { units: rescale(d, places), scale: places }
  return { units: divideHalfUp(d.units, pow10(d.scale - places)), scale: places }
}

/** -1, 0 or 1 as a is below, equal to or above b. */
export function compare(a: Amount, b: Amount): -1 | 0 | 1 {
  const [x, y] = aligned(a, b)
  return x < y ? -1 : x > y ? 1 : 0
}

export const isZero = (value: Amount): boolean => toDecimal(value).units === 0n

function digitsOf(d: Decimal): { negative: boolean; whole: string; fraction: string } {
  const text = abs(d.units)
    .toString()
    .padStart(d.scale + 1, '0')
  const cut = text.length - d.scale
  return { negative: d.units < 0n, whole: text.slice(0, cut), fraction: text.slice(cut) }
}

function render(d: Decimal, group: boolean): string {
  const { negative, whole, fraction } = digitsOf(d)
  const integer = group ? whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') : whole
  // A value that rounds to zero reads "0.00", never "-0.00".
  const sign = negative && d.units !== 0n ? '-' : ''
  return fraction ? `${sign}${integer}.${fraction}` : `${sign}${integer}`
}

/** The amount rounded to `places` decimals ("1.01" for 1.005); `fallback` for what is no number. */
export function formatAmount(
  value: unknown,
  places = 2,
  fallback = render({ units: 0n, scale: places }, false),
): string {
  const d = parseDecimal(value)
  return d ? render(round(d, places), false) : fallback
}

/**
 * The amount with a comma before every group of three digits of the integer part, rounded to `places`
 * decimals, or as exact as it came when `places` is not given (what a price input shows while typing);
 * `fallback` for what is no number.
 */
export function formatGrouped(value: unknown, places?: number, fallback = ''): string {
  const d = parseDecimal(value)
  if (!d) return fallback
  return render(places === undefined ? d : round(d, places), true)
}

/**
 * A number text as it is being typed, with a comma before every group of three digits of its integer
 * part and everything else kept ("1234." stays "1,234.", so the decimal point can still be typed).
 */
export function groupThousands(text: string): string {
  return text.replace(
    /^([+-]?)(\d+)/,
    (_, sign: string, digits: string) => `${sign}${digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',')}`,
  )
}

/** A price text: two decimals, or up to four when the price has them ("12.50", "0.1234"). */
export function formatPrice(value: unknown, fallback = ''): string {
  const d = parseDecimal(value)
  if (!d) return fallback
  const exact = toDecimal(toPlainText(round(d, 4)))
  return render(exact.scale <= 2 ? round(exact, 2) : exact, false)
}

/** The exact text of a decimal, trailing zeros of the fraction dropped ("4.50" → "4.5"). */
export function toPlainText(value: Amount): string {
  const d = toDecimal(value)
  let { units, scale } = d
  while (scale > 0 && units % 10n === 0n) {
    units /= 10n
    scale -= 1
  }
  return render({ units, scale }, false)
}

/** The nearest JavaScript number, for widgets that only take numbers. */
export const toNumber = (value: Amount): number => Number(toPlainText(value))
