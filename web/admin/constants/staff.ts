// Code sets of the staff records.

export const genderOptions = [
  { label: '未知', value: 0 },
  { label: '男', value: 1 },
  { label: '女', value: 2 },
]

export const doctorTypeOptions = [
  { label: '门诊', value: 0 },
  { label: '住院', value: 1 },
]

/** The label of a code (given as a number or its text), or nothing for an unknown one. */
export const labelOf = (opts: { label: string; value: number }[], v: unknown) =>
  opts.find((o) => o.value === Number(v))?.label ?? ''
