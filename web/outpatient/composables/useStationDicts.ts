// What the doctor station loads once when it opens: the dictionaries of the blocks, the insurance
// types, the pharmacies of both kinds, the institution's departments, the acupoint tree and the
// outpatient setting (kept in the session for the blocks that read it).
import { reactive, ref, shallowRef } from 'vue'
import { dictItems, medicalDictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { getAcupointTree, getOutpatientSetting, searchStoreDepts } from '@/shell/api/lookup'
import { getPharmacyList } from '@/pharmacy/api/pharmacy'
import { succeeded } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { getSessionObject, SessionKey, setSessionItem } from '@/shell/session'
import type { DictOption, DictTreeNode, PharmacyOption } from '@/outpatient/types'

export interface StationDept {
  merchantDeptId: number | string
  merchantDeptName: string
}

const GENERAL = ['CFLX', 'JF', 'ZF', 'PC', 'TJ', 'DS', 'PS'] as const
type GeneralCode = (typeof GENERAL)[number]

export const currentStoreId = (): string | number | undefined =>
  getSessionObject<{ id?: string | number }>(SessionKey.MERCHANT_SHOPS).id

export function useStationDicts() {
  const dicts = reactive<Record<GeneralCode, DictOption[]>>({
    CFLX: [],
    JF: [],
    ZF: [],
    PC: [],
    TJ: [],
    DS: [],
    PS: [],
  })
  const insuTypes = shallowRef<DictItem[]>([])
  const westPharmacies = shallowRef<PharmacyOption[]>([])
  const chinesePharmacies = shallowRef<PharmacyOption[]>([])
  const departments = shallowRef<StationDept[]>([])
  const acupoints = shallowRef<DictTreeNode[]>([])
  const loaded = ref(false)

  const pharmacies = async (category: 1 | 2) => {
    const res = await getPharmacyList({ category })
    return succeeded(res)
      ? toList<{ id: number | string; pharmacyName: string }>(res.result).map((p) => ({
          id: p.id,
          pharmacyName: p.pharmacyName,
        }))
      : []
  }

  async function load(): Promise<void> {
    const storeId = currentStoreId()
    await Promise.all([
      ...GENERAL.map(async (code) => {
        const res = await dictItems(code)
        dicts[code] = succeeded(res) ? toList<DictOption>(res.result) : []
      }),
      medicalDictItems('INSUTYPE').then((res) => {
        insuTypes.value = succeeded(res) ? toList<DictItem>(res.result) : []
      }),
      pharmacies(1).then((list) => (westPharmacies.value = list)),
      pharmacies(2).then((list) => (chinesePharmacies.value = list)),
      searchStoreDepts().then((res) => {
        const stores = succeeded(res)
          ? toList<{ merchantStoreId: number | string; storeOrDeptList?: StationDept[] }>(res.result)
          : []
        const own = stores.find((s) => String(s.merchantStoreId) === String(storeId ?? ''))
        departments.value = own?.storeOrDeptList ?? []
      }),
      getAcupointTree().then((res) => {
        acupoints.value = succeeded(res) ? toList<DictTreeNode>(res.result) : []
      }),
      getOutpatientSetting({ merchantStoreId: storeId }).then((res) => {
        if (succeeded(res)) setSessionItem(SessionKey.OUTPATIENT_SETTING, res.result ?? {})
      }),
    ]).catch(() => undefined)
    loaded.value = true
  }

  return { dicts, insuTypes, westPharmacies, chinesePharmacies, departments, acupoints, loaded, load }
}
