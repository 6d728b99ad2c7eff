// The warning stock dialog: up to three counts, one per unit the drug has; 0 is a count.

export interface WarningUnits {
  projectId?: unknown
  unit?: string
  minUnit?: string
  maxUnit?: string
}

export interface WarningForm {
  maxNum?: number | null
  num?: number | null
  minNum?: number | null
}

const filled = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** The inputs shown, largest unit first: maxNum with a maxUnit, num with a unit, minNum with a minUnit. */
export function warningInputs(row: WarningUnits): { field: keyof WarningForm; unit: string }[] {
  const out: { field: keyof WarningForm; unit: string }[] = []
  if (row.maxUnit) out.push({ field: 'maxNum', unit: row.maxUnit })
  if (row.unit) out.push({ field: 'num', unit: row.unit })
  if (row.minUnit) out.push({ field: 'minNum', unit: row.minUnit })
  return out
}

/** What the setting sends: the drug and the filled counts of its shown inputs; null when none is filled. */
export function warningPayload(
  row: WarningUnits,
  form: WarningForm,
): ({ projectId: unknown } & WarningForm) | null {
  const out: { projectId: unknown } & WarningForm = { projectId: row.projectId }
  for (const { field } of warningInputs(row)) {
    const v = form[field]
    if (filled(v)) out[field] = v
  }
  return Object.keys(out).length > 1 ? out : null
}
