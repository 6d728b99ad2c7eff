// Code sets and small rules of the institution screens.

export const organizationTypeOptions = [
  { label: '诊所', value: 1 },
  { label: '药店', value: 2 },
  { label: '医院', value: 3 },
] as const

/** Member ids sorted ascending by number, as texts (the select compares texts). */
export function sortedMemberIds(ids: (string | number)[]): string[] {
  return [...ids].sort((a, b) => Number(a) - Number(b)).map(String)
}

/** The suffix of a card's name for its review states. */
export function storeStatusTexts(store: { examineStatus?: number; medicalStatus?: number }): string[] {
  const out: string[] = []
  if (store.examineStatus === 0) out.push('(审核中)')
  if (store.examineStatus === 2) out.push('(入驻驳回)')
  if (store.medicalStatus === 0) out.push('(医保审核中)')
  if (store.medicalStatus === 2) out.push('(医保驳回)')
  return out
}
