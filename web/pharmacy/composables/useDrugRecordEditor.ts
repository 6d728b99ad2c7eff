// The logic of the drug record editor: opening (dictionaries, class tree, the record or a new one),
// the catalogue pick, the barcode lookup, the field rules and the two saves.
import { computed, nextTick, ref, type Ref } from 'vue'
import type { FormInstance, FormItemRule, FormRules } from 'element-plus'
import { getManufacturersByArea } from '@/shell/api/catalogue'
import { dictItems, medicalDictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { answered, toast } from '@/shell/utils/feedback'
import type { ApiEnvelope, Id } from '@/shell/types'
import {
  getGoodsDetail,
  lookupDrugLibraryByCode,
  saveGoods,
  searchDrugCatalogue,
  updateGoods,
} from '@/pharmacy/api/pharmacy'
import type { DrugCatalogueRow, EditorData, GoodsRecord } from '@/pharmacy/types'
import { useClassCascade } from '@/pharmacy/composables/useClassCascade'
import { loadCachedDictionaries, type PharmacyDataOptions } from '@/pharmacy/composables/dictionaryCache'
import { rowsOf } from '@/pharmacy/utils/codeMatching'
import { formatDrugSpec, isChineseMedicine, isSet, takesDrugClasses } from '@/pharmacy/utils/unitModel'
import {
  contentError,
  maxConversionFieldError,
  maxUnitFieldError,
  minConversionError,
  retailPriceError,
  unitFieldError,
} from '@/pharmacy/utils/recordRules'

export interface EditorHooks {
  data: () => EditorData | null | undefined
  isInventoryDetail: () => boolean
  formRef: Ref<FormInstance | undefined>
  close: () => void
  getList: () => void
  /** Shows the catalogue rows found for a condition in the search box. */
  offerCatalogue: (condition: string) => void
  /** Empties the search box. */
  clearSearch: () => void
}

const emptyForm = (): GoodsRecord => ({ status: 1, split: 0, antibiotic: 0, gender: 0 })

/** A drug library entry or catalogue row without the server stamps of its own table. */
function withoutStamps(source: Record<string, unknown>): Record<string, unknown> {
  const copy = { ...source }
  delete copy.id
  delete copy.updatedAt
  delete copy.updatedBy
  return copy
}

/** Members of `renamed` that are given; an absent source field does not wipe a preset value. */
const given = (renamed: Record<string, unknown>) =>
  Object.fromEntries(Object.entries(renamed).filter(([, v]) => v !== undefined && v !== null))

/** A catalogue row as form fields: the row's product name and big unit become the record's name and unit. */
export function catalogueToRecord(row: DrugCatalogueRow, projectType: unknown): GoodsRecord {
  const { maxUnit, productName, num, ...rest } = withoutStamps(row)
  return {
    ...rest,
    ...given({ projectName: productName, unit: maxUnit, minConversion: num }),
    status: 1,
    split: isChineseMedicine(projectType) ? 1 : 0,
  }
}

/** A drug library entry as form fields. */
export function libraryEntryToRecord(entry: Record<string, unknown>): GoodsRecord {
  const rest = withoutStamps(entry)
  return {
    ...rest,
    ...given({
      projectName: rest.name,
      enterprise: rest.manuName,
      storageCondition: rest.storage,
      productName: rest.trademark,
    }),
  }
}

/** A barcode field's text with a line break in it (the scanner's Enter) gives the code to look up. */
export function scannedCode(text: string): string | undefined {
  return /[\r\n]/.test(text) ? text.replace(/[\r\n]/g, '') : undefined
}

type Check = (r: GoodsRecord) => string | undefined

export function useDrugRecordEditor(hooks: EditorHooks) {
  const form = ref<GoodsRecord>(emptyForm())
  const dicts = ref<Partial<PharmacyDataOptions>>({})
  const directoryList = ref<DictItem[]>([])
  const medicineTypeList = ref<DictItem[]>([])
  const functionClassList = ref<DictItem[]>([])
  const manufacturers = ref<Record<string, unknown>[]>([])
  const catalogueRows = ref<DrugCatalogueRow[]>([])
  const catalogueLoading = ref(false)
  const loading = ref(false)
  const saving = ref(false)
  const savingOn = ref(false)
  const cascade = useClassCascade()

  const creating = computed(() => !isSet(hooks.data()?.id))
  const chinese = computed(() => isChineseMedicine(form.value.projectType))
  const drugClasses = computed(() => takesDrugClasses(form.value.projectType))
  const locked = computed(() => hooks.isInventoryDetail())
  const functionTypeOptions = computed(() => {
    if (chinese.value) return dicts.value.ZYGNLList ?? []
    return String(form.value.financeType) === '10' ? functionClassList.value : medicineTypeList.value
  })
  const specText = computed(() => formatDrugSpec(form.value))

  function listOf(res: ApiEnvelope<DictItem[]> | undefined): DictItem[] {
    return res && answered(res) && Array.isArray(res.result) ? res.result : []
  }

  async function loadDictionaries() {
    dicts.value = await loadCachedDictionaries()
  }
  async function loadPerOpening() {
    const [directory, medicineTypes, functionClasses] = await Promise.all([
      medicalDictItems('LIST_TYPE').catch(() => undefined),
      medicalDictItems('MEDN_TYPE_CODE').catch(() => undefined),
      dictItems('ZYGNFL').catch(() => undefined),
    ])
    directoryList.value = listOf(directory)
    medicineTypeList.value = listOf(medicineTypes)
    functionClassList.value = listOf(functionClasses)
  }

  async function loadManufacturers(area: unknown) {
    const res = await getManufacturersByArea({ area: String(area) })
    manufacturers.value = answered(res) ? rowsOf<Record<string, unknown>>(res.result) : []
  }
  function areaChosen(area: unknown) {
    form.value.enterprise = ''
    manufacturers.value = []
    if (isSet(area)) void loadManufacturers(area)
  }

  async function searchCatalogue(condition: string) {
    catalogueLoading.value = true
    try {
      const res = await searchDrugCatalogue({
        condition,
        pageSize: 20,
        pageNum: 1,
        projectType: form.value.projectType,
      })
      if (answered(res)) catalogueRows.value = rowsOf<DrugCatalogueRow>(res.result)
    } finally {
      catalogueLoading.value = false
    }
  }
  function pickCatalogue(row: DrugCatalogueRow) {
    Object.assign(form.value, catalogueToRecord(row, form.value.projectType))
  }

  async function lookupBarcode(code: string) {
    const res = await lookupDrugLibraryByCode({ code })
    if (!answered(res)) return
    const entry = res.result && typeof res.result === 'object' ? res.result : {}
    Object.assign(form.value, libraryEntryToRecord(entry))
    if (isSet(entry.approval)) hooks.offerCatalogue(String(entry.approval))
  }
  /** The barcode field's input: a scan (a line break arrived) is looked up once, without the break. */
  function barcodeInput(text: string) {
    const code = scannedCode(text)
    if (code === undefined) {
      form.value.code = text
      return
    }
    form.value.code = code
    if (code.trim() !== '') void lookupBarcode(code)
  }

  async function loadRecord(id: Id) {
    loading.value = true
    try {
      const res = await getGoodsDetail({ id })
      if (!answered(res)) return
      const record = { ...res.result }
      if (isSet(record.area)) void loadManufacturers(record.area)
      cascade.rebuild(record)
      form.value = record
      await settleMarks()
    } finally {
      loading.value = false
    }
  }
  async function startCreating(data: EditorData) {
    form.value = {
      ...emptyForm(),
      type: data.type ?? '',
      financeType: data.financeType ?? '',
      projectType: data.projectType ?? '',
    }
    cascade.rebuild(form.value)
    if (data.preset) Object.assign(form.value, { ...data.preset })
    await settleMarks()
    const code = typeof data.preset?.code === 'string' ? data.preset.code.trim() : ''
    if (code) await lookupBarcode(code)
  }

  // Selects validate on every change of their value, so filling the form would mark the fields a
  // loaded record leaves empty before the user touched anything.
  async function settleMarks() {
    await nextTick()
    hooks.formRef.value?.clearValidate()
  }

  let closeReported = false
  async function open() {
    closeReported = false
    void loadDictionaries()
    void loadPerOpening()
    await nextTick()
    await cascade.load()
    const data = hooks.data() ?? {}
    if (isSet(data.id)) await loadRecord(data.id!)
    else await startCreating(data)
  }

  function emptyTheForm() {
    form.value = emptyForm()
    hooks.formRef.value?.resetFields()
    hooks.formRef.value?.clearValidate()
  }
  /** Every way of closing: reported once per opening, then the form is emptied. */
  function close() {
    if (closeReported) return
    closeReported = true
    hooks.close()
    emptyTheForm()
  }

  async function valid(): Promise<boolean> {
    return Boolean(await hooks.formRef.value?.validate().catch(() => false))
  }
  async function save() {
    if (!(await valid())) return
    const payload: GoodsRecord = { ...form.value, category: 1 }
    saving.value = true
    try {
      const editing = isSet(payload.id)
      if (editing) payload.spec = specText.value
      if (!answered(await (editing ? updateGoods(payload) : saveGoods(payload)))) return
      toast.success(editing ? '修改成功' : '新增成功')
      close()
      hooks.getList()
    } finally {
      saving.value = false
    }
  }
  async function saveAndContinue() {
    if (!(await valid())) return
    savingOn.value = true
    try {
      if (!answered(await saveGoods({ ...form.value, category: 1 }))) return
      toast.success('新增成功')
      emptyTheForm()
      hooks.getList()
      catalogueRows.value = []
      hooks.clearSearch()
      await startCreating(hooks.data() ?? {})
    } finally {
      savingOn.value = false
    }
  }

  const check =
    (fn: Check): FormItemRule['validator'] =>
    (_rule, _value, callback) => {
      const message = fn(form.value)
      if (message) callback(new Error(message))
      else callback()
    }
  const both = ['blur', 'change']
  const rules = computed<FormRules>(() => ({
    type: [{ required: true, message: '请选择类型', trigger: 'change' }],
    financeType: [{ required: true, message: '请选择财务分类', trigger: 'change' }],
    projectType: [{ required: true, message: '请选择项目分类', trigger: 'change' }],
    projectName: [{ required: true, message: '请输入通用名', trigger: 'blur' }],
    content: [{ validator: check((r) => contentError(r, locked.value)), trigger: both }],
    retailPrice: [{ validator: check(retailPriceError), trigger: both }],
    minConversion: [{ validator: check(minConversionError), trigger: both }],
    unit: [{ validator: check(unitFieldError), trigger: 'change' }],
    maxUnit: [{ validator: check(maxUnitFieldError), trigger: 'change' }],
    maxConversion: [{ validator: check(maxConversionFieldError), trigger: 'blur' }],
    approach: [{ required: true, message: '请选择用药途径', trigger: 'change' }],
    frequency: [{ required: true, message: '请选择频次', trigger: 'change' }],
  }))

  return {
    form,
    dicts,
    directoryList,
    functionTypeOptions,
    manufacturers,
    catalogueRows,
    catalogueLoading,
    loading,
    saving,
    savingOn,
    cascade,
    creating,
    chinese,
    drugClasses,
    locked,
    specText,
    rules,
    open,
    close,
    save,
    saveAndContinue,
    searchCatalogue,
    pickCatalogue,
    barcodeInput,
    areaChosen,
  }
}
