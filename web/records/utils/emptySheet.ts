// The blank sheet the chart modes show while no answer is there (or a failed one).
import { addDays, dayNumber, dayOf } from '@/records/utils/sheetDays'
import { emptyPointLists, institutionName, rowKey } from '@/records/utils/sheetData'
import type { SheetData } from '@/records/types'

const EMPTY_ROWS: [string, string][] = [
  ['血压', 'mmHg'],
  ['总入量', 'ml'],
  ['总出量', 'ml'],
  ['大便次数', '次'],
  ['体重', 'kg'],
  ['身高', 'cm'],
]

/** The days from `begin` to `end` inclusive (7 without an end, at least 1), all empty. */
export function buildEmptySheet(
  begin: string,
  end?: string,
  hospital: string = institutionName(),
): SheetData {
  const first = dayOf(begin)
  const last = dayOf(end)
  const count = last && first ? Math.max(1, dayNumber(last) - dayNumber(first) + 1) : 7
  const dates = first ? Array.from({ length: count }, (_, i) => addDays(first, i)) : []
  const dayMap: Record<string, string[]> = {}
  for (const [name, units] of EMPTY_ROWS) dayMap[rowKey(name, units)] = Array<string>(count).fill('')
  return {
    data: {
      hspName: hospital,
      skinTestDrug: '',
      skinTestResult: '',
      skinTestResultLabel: '',
      drugAllergy: '',
      oxygenFlag: '',
      oxygenFlagLabel: '',
      oxygenFlow: '',
    },
    beginDate: first,
    patientList: { admissionDateTime: first ? `${first} 08:30` : '' },
    dayList: Array.from({ length: count }, (_, i) => String(i + 1)),
    dayOps: Array<string>(count).fill(''),
    dates,
    breathingList: Array<string>(count * 6).fill(''),
    dayMap,
    pointTime: emptyPointLists(),
  }
}
