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
