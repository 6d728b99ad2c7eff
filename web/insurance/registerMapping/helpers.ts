// Small helpers of the callers of the settle steps.

/** 急诊 → "13", else 专家 → "12", else "11". */
export function resolveMedType(clinicType?: string | null): string {
  const t = clinicType ?? ''
  if (t.includes('急诊')) return '13'
  if (t.includes('专家')) return '12'
  return '11'
}

export function generateRegistrationId(): string {
  return `REG${Date.now()}${String(Math.floor(Math.random() * 1000)).padStart(3, '0')}`
}

const pick = (o: Record<string, unknown> | null | undefined, fields: string[]): string => {
  if (!o) return ''
  for (const f of fields) {
    const v = o[f]
    if (v !== undefined && v !== null) return String(v)
  }
  return ''
}

export function toChsDeptDoctor(
  department?: Record<string, unknown> | null,
  doctor?: Record<string, unknown> | null,
) {
  return {
    deptCode: pick(department, ['deptCode', 'code', 'id']),
    deptName: pick(department, ['deptName', 'departmentName', 'name']),
    atddrNo: pick(doctor, ['atddrNo', 'userCode', 'code', 'id']),
    drName: pick(doctor, ['drName', 'userName', 'name']),
  }
}

export function hasInsuredPerson(person?: { psnNo?: unknown; psnName?: unknown } | null): boolean {
  return Boolean(person && person.psnNo && person.psnName)
}
