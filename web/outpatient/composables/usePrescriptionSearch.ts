// The stock search and the stock check of the prescription blocks. The search asks the block's
// pharmacy, a trace code by its code and anything else as a condition; a submitted code (a scan or
// an Enter on a code) either adds its one result, raises the line already holding that batch, or
// says why nothing was added. The stock check only warns: the doctor may prescribe what is short.
import { ref, watch, type Ref } from 'vue'
import { searchPharmacyInventory } from '@/pharmacy/api/pharmacy'
import { checkInventory } from '@/outpatient/api/outpatient'
import { isTraceCode } from '@/shell/composables/drugSearchRules'
import { succeeded, toast } from '@/shell/utils/feedback'
import { getSessionItem, SessionKey } from '@/shell/session'
import { isCountMissing } from '@/outpatient/utils/prescriptionRules'
import type { NumberText, PharmacyOption, PrescriptionLine } from '@/outpatient/types'

/** The outpatient setting's prescriptionSpecifyBatch; true when there is no setting. */
export function specifyBatchSetting(): boolean {
  const setting = getSessionItem<{ prescriptionSpecifyBatch?: unknown }>(SessionKey.OUTPATIENT_SETTING)
  if (!setting || typeof setting !== 'object' || setting.prescriptionSpecifyBatch === undefined) return true
  const v = setting.prescriptionSpecifyBatch
  return !(v === false || v === 0 || v === '0' || v === 'false')
}

export interface SearchOptions {
  pharmacyId: () => NumberText | undefined
  /** Sent as isSpecifyBatch when given. */
  specifyBatch?: () => boolean
  /** The warning of a submit that finds nothing. */
  notFound?: string
}

export function usePrescriptionSearch(o: SearchOptions) {
  const rows = ref<PrescriptionLine[]>([])
  const loading = ref(false)
  let asked = 0

  async function load(keyword: string): Promise<PrescriptionLine[]> {
    const params: Record<string, unknown> = { pharmacyId: o.pharmacyId(), isNoStocks: true }
    if (isTraceCode(keyword)) params.traceCode = keyword
    else params.condition = keyword
    if (o.specifyBatch) params.isSpecifyBatch = o.specifyBatch()
    const mine = ++asked
    loading.value = true
    try {
      const res = await searchPharmacyInventory(params)
      const result = succeeded(res) ? res.result : undefined
      const list = (Array.isArray(result) ? result : (result?.list ?? [])) as PrescriptionLine[]
      // Only the latest search fills the table: an older answer arriving late is dropped.
      if (mine === asked) rows.value = list
      return list
    } finally {
      if (mine === asked) loading.value = false
    }
  }

  const onSearch = (keyword: string) => void load(keyword)

  /**
   * A submitted code: one result is raised on `bump` (the line already holding its batch, which
   * answers true) or added with `take`; none or several are reported.
   */
  async function onSubmit(
    keyword: string,
    take: (row: PrescriptionLine) => void,
    bump: (row: PrescriptionLine) => boolean = () => false,
  ): Promise<boolean> {
    const list = await load(keyword)
    if (list.length === 0) {
      toast.warning(o.notFound ?? '未找到匹配药品')
      return false
    }
    if (list.length > 1) {
      toast.info('匹配到多条,请选择')
      return false
    }
    if (!bump(list[0])) take(list[0])
    return true
  }

  return { rows, loading, load, onSearch, onSubmit }
}

/** The line holding that batch, among `lines`. */
export const lineOfBatch = (lines: PrescriptionLine[], row: PrescriptionLine): PrescriptionLine | undefined =>
  lines.find(
    (l) => l.inventoryId !== undefined && String(l.inventoryId) === String(row.id ?? row.inventoryId),
  )

/**
 * Asks whether the line's batch holds `count` of its unit and warns when it does not. Lines without
 * a batch or a count above 0 are not asked about.
 */
export async function checkStock(line: PrescriptionLine, count: unknown = line.count): Promise<void> {
  if (!line.inventoryId || !line.countUnit || isCountMissing(count)) return
  const res = await checkInventory({
    inventoryId: line.inventoryId,
    projectId: line.projectId,
    count: String(count),
    countUnit: line.countUnit,
  })
  if (succeeded(res) && res.result && res.result.isEnough === false)
    toast.warning(res.result.message || '当前批次库存不足, 请选择其他批次')
}

/** A block without a pharmacy takes the first of the list, also when the list arrives after it. */
export function useDefaultPharmacy(
  list: () => PharmacyOption[],
  current: () => NumberText | undefined,
  set: (id: NumberText) => void,
): void {
  watch(
    list,
    (pharmacies) => {
      const first = pharmacies[0]
      if ((current() === undefined || current() === '') && first) set(first.id)
    },
    { immediate: true },
  )
}

/** A block's chosen pharmacy: the loaded one, else the first of the list (see useDefaultPharmacy). */
export function usePharmacyChoice(
  given: NumberText | undefined,
  list: () => PharmacyOption[],
): Ref<NumberText | undefined> {
  const pharmacyId = ref<NumberText | undefined>(given)
  useDefaultPharmacy(
    list,
    () => pharmacyId.value,
    (v) => (pharmacyId.value = v),
  )
  return pharmacyId
}
