import { computed, ref } from 'vue'
import type { FormInstance } from 'element-plus'
import {
  getMedicalServiceDetail,
  getProjectClassCode,
  saveMedicalService,
  searchPlatformMedicalService,
  updateMedicalService,
} from '@/shell/api/catalogue'
import type { MedicalServiceItem } from '@/shell/types'
import {
  categoryOf,
  financeClassesFor,
  fixedFinanceClass,
  takeOverRow,
  type CataloguePage,
  type PlatformRow,
  type ServiceClass,
} from '@/admin/utils/serviceCatalogue'
import { getDictItems, getMedicalDictItems, type DictItem } from '@/shell/api/dict'
import { searchStoreDepts } from '@/shell/api/lookup'
import { getSessionObject, SessionKey } from '@/shell/session'
import { answered, toast } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'

export interface StoreDept {
  merchantDeptId: number | string
  merchantDeptName: string
}

const blankForm = (): MedicalServiceItem => ({})

/**
 * The state of a catalogue editor: its dictionaries, the class tree, the form and the platform
 * take-over, and its saves. `combination` editors keep laboratory combinations (category 3).
 */
export function useServiceEditor(page: CataloguePage, combination = false) {
  const form = ref<MedicalServiceItem>(blankForm())
  const tree = ref<ServiceClass[]>([])
  const units = ref<DictItem[]>([])
  const departments = ref<StoreDept[]>([])
  const listTypes = ref<DictItem[]>([])
  const sampleTypes = ref<DictItem[]>([])
  const platformRows = ref<PlatformRow[]>([])
  const searching = ref(false)
  const saving = ref(false)

  const financeFixed = page !== 'other'
  const financeOptions = computed(() => financeClassesFor(tree.value, page))
  const projectOptions = computed(
    () => tree.value.find((c) => c.value === form.value.financeType)?.children ?? [],
  )
  const category = combination ? 3 : categoryOf(page)

  const setFixedFinance = () => {
    const fixed = fixedFinanceClass(tree.value, page)
    if (fixed) form.value.financeType = fixed.value
  }

  function loadDicts() {
    const storeId = getSessionObject<{ id?: string | number }>(SessionKey.MERCHANT_SHOPS).id
    if (!combination)
      void getDictItems('DW').then((res) => {
        if (answered(res)) units.value = toList<DictItem>(res.result)
      })
    void searchStoreDepts().then((res) => {
      if (!answered(res)) return
      const stores = toList<{ merchantStoreId?: unknown; storeOrDeptList?: StoreDept[] }>(res.result)
      departments.value =
        stores.find((s) => String(s.merchantStoreId) === String(storeId ?? ''))?.storeOrDeptList ?? []
    })
    void getMedicalDictItems('LIST_TYPE').then((res) => {
      if (answered(res)) listTypes.value = toList<DictItem>(res.result)
    })
    if (page === 'inspect')
      void getDictItems('YBLX').then((res) => {
        if (answered(res)) sampleTypes.value = toList<DictItem>(res.result)
      })
  }

  /** Opening: the dictionaries in parallel, then the class tree, then the record's detail. */
  async function open(record?: MedicalServiceItem | null) {
    form.value = blankForm()
    loadDicts()
    const classes = await getProjectClassCode({ typeCode: 'FWS' })
    if (answered(classes)) tree.value = toList<ServiceClass>(classes.result)
    setFixedFinance()
    if (record?.id === undefined || record.id === null) return
    const detail = await getMedicalServiceDetail({ category: record.category ?? category, id: record.id })
    if (answered(detail)) form.value = { ...(detail.result as MedicalServiceItem) }
  }

  const onFinanceChange = () => (form.value.projectType = '')

  /** The platform search: the finance class on the fixed editors, "other" on the other-services one. */
  async function searchPlatform(keyword: string | undefined) {
    if (keyword === undefined || keyword === null) return
    searching.value = true
    try {
      const projectType = financeFixed ? (form.value.financeType ?? '') : 'other'
      const res = await searchPlatformMedicalService({ condition: keyword, projectType })
      platformRows.value = answered(res) ? toList<PlatformRow>(res.result) : []
    } finally {
      searching.value = false
    }
  }

  const takeOver = (row: PlatformRow) => (form.value = takeOverRow(row, tree.value, page))

  async function validated(formRef: FormInstance | undefined, extra?: () => string | undefined) {
    const ok = await formRef?.validate().catch(() => false)
    if (!ok) {
      toast.warning('表单校验未通过')
      return false
    }
    const message = extra?.()
    if (message) {
      toast.warning(message)
      return false
    }
    return true
  }

  const body = (extra: Partial<MedicalServiceItem> = {}): MedicalServiceItem => ({
    ...form.value,
    category,
    ...(combination ? { type: 2 } : {}),
    ...extra,
  })

  /** "保存": update a record with an id, else save a new one; true on success. */
  async function save(formRef: FormInstance | undefined, extra?: () => string | undefined) {
    if (!(await validated(formRef, extra))) return false
    const editing = form.value.id !== undefined && form.value.id !== null
    saving.value = true
    try {
      const res = await (editing ? updateMedicalService(body()) : saveMedicalService(body()))
      if (!answered(res)) return false
      toast.success(editing ? '修改成功' : '新增成功')
      return true
    } finally {
      saving.value = false
    }
  }

  /** "保存并继续": save a new record and start the next one; the examination editor sends type 1. */
  async function saveAndContinue(formRef: FormInstance | undefined) {
    if (!(await validated(formRef))) return false
    saving.value = true
    try {
      const res = await saveMedicalService(body(page === 'check' ? { type: 1 } : {}))
      if (!answered(res)) return false
      toast.success('新增成功')
      reset(formRef)
      platformRows.value = []
      return true
    } finally {
      saving.value = false
    }
  }

  /**
   * An empty form with its validation reset. The fixed finance class is set again: its select is
   * disabled, so a next entry typed by hand could choose none.
   */
  function reset(formRef: FormInstance | undefined) {
    form.value = blankForm()
    setFixedFinance()
    formRef?.clearValidate()
  }

  return {
    form,
    tree,
    units,
    departments,
    listTypes,
    sampleTypes,
    platformRows,
    searching,
    saving,
    financeFixed,
    financeOptions,
    projectOptions,
    open,
    onFinanceChange,
    searchPlatform,
    takeOver,
    save,
    saveAndContinue,
    reset,
  }
}
