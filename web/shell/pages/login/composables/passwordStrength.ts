// Strength of a new password as the reset dialog shows it: a score from five parts and its level.

const isSymbol = (c: number) =>
  (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)

export function passwordScore(password: string): number {
  let lower = 0
  let upper = 0
  let digits = 0
  let symbols = 0
  for (const ch of password) {
    const c = ch.charCodeAt(0)
    if (c >= 97 && c <= 122) lower++
    else if (c >= 65 && c <= 90) upper++
    else if (c >= 48 && c <= 57) digits++
    else if (isSymbol(c)) symbols++
  }
  const length = password.length < 5 ? 5 : password.length < 8 ? 10 : 25
  const letters = lower && upper ? 20 : lower || upper ? 10 : 0
  const digitPart = digits === 0 ? 0 : digits === 1 ? 10 : 20
  const symbolPart = symbols === 0 ? 0 : symbols === 1 ? 10 : 25
  let bonus = 0
  const hasLetters = lower + upper > 0
  if (hasLetters && digits && symbols) bonus = lower && upper ? 5 : 3
  else if (hasLetters && digits) bonus = 2
  return length + letters + digitPart + symbolPart + bonus
}

export interface StrengthLevel {
  text: string
  color: string
  /** bar width in percent */
  width: number
}

export function strengthLevel(score: number): StrengthLevel {
  if (score >= 80) return { text: '非常强', color: '#1B8EF8', width: 100 }
  if (score >= 60) return { text: '强', color: 'green', width: 80 }
  if (score >= 40) return { text: '一般', color: 'orange', width: 60 }
  if (score >= 25) return { text: '弱', color: '#ee795c', width: 40 }
  return { text: '非常弱', color: 'red', width: 20 }
}
