import { toText } from '@/shell/utils/format'
import { computed, ref } from 'vue'
import { getProjectClassList } from '@/shell/api/catalogue'
import { succeeded, toast } from '@/shell/utils/feedback'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { ApiEnvelope, MerchantStore, Id } from '@/shell/types'
import type { Pharmacy, PharmacyCategory, ProjectClassNode } from '@/pharmacy/types'

/** The kinds of pharmacy: 1 西药房, 2 中药房. */
export const PHARMACY_CATEGORIES: { label: string; value: PharmacyCategory }[] = [
  { label: '西药房', value: 1 },
  { label: '中药房', value: 2 },
]
export const CHINESE_PHARMACY: PharmacyCategory = 2
/** A 中药房 deals in this one finance class, whatever the class tree holds besides. */
export const HERB_CLASS_NAME = '中草药'

export interface PharmacyForm {
  id?: Id
  pharmacyName: string
  merchantStoreId?: Id
  managerContact: string
  managerContactPhone: string
  category?: PharmacyCategory
  businessScope: string[]
  address: string
  remarks: string
}

/** The stored scope as a list: a list as it is, a text split at "," with its empty pieces dropped. */
export function scopeList(value: unknown): string[] {
  if (Array.isArray(value)) return value.map((v) => String(v)).filter((v) => v !== '')
  if (typeof value === 'number') return [String(value)]
  if (typeof value !== 'string') return []
  return value
    .split(',')
    .map((v) => v.trim())
    .filter((v) => v !== '')
}

/** A stored category as a number; an empty or non-numeric one is no category. */
export function categoryOf(value: unknown): PharmacyCategory | undefined {
  if (value === null || value === undefined || value === '') return undefined
  const n = Number(value)
  return n === 1 || n === 2 ? n : undefined
}

/** The finance classes (level 2) of every type of the class tree. */
export function financeClasses(tree: unknown): ProjectClassNode[] {
  if (!Array.isArray(tree)) return []
  return (tree as ProjectClassNode[]).flatMap((type) => (Array.isArray(type?.children) ? type.children : []))
}

function currentStoreId(): Id | undefined {
  const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  return store && typeof store === 'object' && store.id !== undefined ? store.id : undefined
}

const emptyForm = (): PharmacyForm => ({
  pharmacyName: '',
  merchantStoreId: currentStoreId(),
  managerContact: '',
  managerContactPhone: '',
  category: undefined,
  businessScope: [],
  address: '',
  remarks: '',
})

/**
 * The pharmacy editor's state: the scope options (loaded once, retried after a failure), the form
 * filled from a pharmacy, the category rules and what is sent.
 */
export function usePharmacyEditor() {
  const classes = ref<ProjectClassNode[]>([])
  let loaded = false
  const form = ref<PharmacyForm>(emptyForm())

  const herbValue = computed(() => {
    const herb = classes.value.find((c) => c.dictName === HERB_CLASS_NAME)
    return herb ? String(herb.value) : ''
  })
  const scopeOptions = computed(() => classes.value.filter((c) => c.dictName !== HERB_CLASS_NAME))
  const isChinese = computed(() => form.value.category === CHINESE_PHARMACY)
  /** A pharmacy's kind is fixed once it exists: its stock and documents are filed under it. */
  const categoryLocked = computed(
    () => form.value.id !== undefined && form.value.id !== null && form.value.id !== '',
  )
  const herbScope = () => (herbValue.value ? [herbValue.value] : [])

  async function loadClasses(): Promise<void> {
    if (loaded) return
    try {
      const res: ApiEnvelope<unknown> | undefined = await getProjectClassList()
      if (succeeded(res)) {
        classes.value = financeClasses(res.result)
        loaded = true
        return
      }
      toast.error(res?.message || '获取经营范围失败')
    } catch {
      toast.error('获取经营范围失败')
    }
  }

  /** Fills the form from a pharmacy (none: a new one on the current institution). */
  function fill(data?: Pharmacy | null) {
    const next = emptyForm()
    if (data) {
      next.id = data.id
      next.pharmacyName = toText(data.pharmacyName)
      next.merchantStoreId = data.merchantStoreId ?? next.merchantStoreId
      next.managerContact = toText(data.managerContact)
      next.managerContactPhone = toText(data.managerContactPhone)
      next.category = categoryOf(data.category)
      next.businessScope = scopeList(data.businessScope)
      next.address = toText(data.address)
      next.remarks = toText(data.remarks)
    }
    if (next.category === CHINESE_PHARMACY && next.businessScope.length === 0)
      next.businessScope = herbScope()
    form.value = next
  }

  /** A category chosen by hand: the scope starts over, a 中药房's with its one class. */
  function changeCategory(value: unknown) {
    form.value.category = categoryOf(value)
    form.value.businessScope = form.value.category === CHINESE_PHARMACY ? herbScope() : []
  }

  /** The form as sent: the scope joined by ",". */
  function payload(): Partial<Pharmacy> {
    const { businessScope, id, ...rest } = form.value
    const body: Partial<Pharmacy> = { ...rest, businessScope: businessScope.join(',') }
    if (id !== undefined && id !== null && id !== '') body.id = id
    return body
  }

  const reset = () => (form.value = emptyForm())

  return {
    form,
    classes,
    herbValue,
    scopeOptions,
    isChinese,
    categoryLocked,
    loadClasses,
    fill,
    changeCategory,
    payload,
    reset,
  }
}
