// The type, finance class and project class filter over the project class tree: the finance classes
// are the children of the tree's roots that belong to the chosen type, the project classes the
// children of the chosen finance class. The order panel's toolbar and the fee screens use it; it
// belongs with the order types it filters by.
import { computed, onMounted, ref, toValue, watch, type MaybeRefOrGetter, type WatchSource } from 'vue'
import { getProjectClassTree } from '@/shell/api/catalogue'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { orderTypeAliases } from '@/orders/utils/orderCodes'

export interface ProjectClassItem {
  id?: number | string
  dictId?: number | string
  value?: number | string
  dictName?: string
  name?: string
  children?: ProjectClassItem[]
  [field: string]: unknown
}

export type FinanceTypeOption = ProjectClassItem & { key: string; label: string }

/** Roots never offered: free-text orders and shop goods are no finance classes of an order. */
export const EXCLUDED_CLASS_ROOTS = ['医嘱', '商品'] as const

const nameOf = (item: ProjectClassItem) => String(item.dictName ?? item.name ?? '')
const keyOf = (item: ProjectClassItem) => String(item.dictId ?? item.value ?? nameOf(item))
const loose = (a: unknown, b: unknown) => a !== undefined && a !== null && a !== '' && String(a) === String(b)

/**
 * The roots of the chosen type. A root belongs to a type when its name holds one of the type's names
 * (the tree names its service root 医疗服务); a type without names (医嘱) has none, no type all.
 */
export function rootsOfType(
  tree: readonly ProjectClassItem[],
  type: unknown,
  excludeRootNames: readonly string[] = ['商品'],
): ProjectClassItem[] {
  const excluded = new Set<string>([...EXCLUDED_CLASS_ROOTS, ...excludeRootNames])
  const roots = tree.filter((r) => !excluded.has(nameOf(r)))
  if (type === undefined || type === null || type === '') return roots
  const names = orderTypeAliases[String(type)] ?? []
  return roots.filter((r) => names.some((n) => nameOf(r).includes(n)))
}

export function financeTypeOptionsOf(roots: readonly ProjectClassItem[]): FinanceTypeOption[] {
  return roots.flatMap((r) => (r.children ?? []).map((c) => ({ ...c, key: keyOf(c), label: nameOf(c) })))
}

export function projectTypeOptionsOf(
  finance: readonly ProjectClassItem[],
  financeType: unknown,
): { value: string; label: string }[] {
  const seen = new Set<string>()
  const out: { value: string; label: string }[] = []
  for (const f of finance) {
    if (!loose(f.value, financeType)) continue
    for (const c of f.children ?? []) {
      const ids = [c.id, c.dictId, c.value, nameOf(c)].filter((v) => v !== undefined && v !== '').map(String)
      if (ids.some((id) => seen.has(id))) continue
      ids.forEach((id) => seen.add(id))
      out.push({ value: nameOf(c), label: nameOf(c) })
    }
  }
  return out
}

export interface ProjectClassifyOptions {
  queryForm: Record<string, unknown>
  /** the field of queryForm holding the order type */
  categoryField?: string
  enableProjectType?: boolean
  excludeRootNames?: string[]
  /** a class list, a function giving one, or false to load only when loadDict is called */
  initialDictData?: ProjectClassItem[] | (() => ProjectClassItem[]) | false
  patientId?: MaybeRefOrGetter<unknown>
  resetTriggers?: WatchSource[]
}

export function useProjectClassifyFilter(options: ProjectClassifyOptions) {
  const form = options.queryForm
  const categoryField = options.categoryField ?? 'orderType'
  const sysProjectClassList = ref<ProjectClassItem[]>([])

  async function loadDict() {
    try {
      const res = await getProjectClassTree()
      if (!succeeded(res)) throw new Error(res?.message || String(res?.code))
      sysProjectClassList.value = Array.isArray(res.result) ? (res.result as ProjectClassItem[]) : []
    } catch (err) {
      logRequestError('[useProjectClassifyFilter] 项目分类字典加载失败', err)
    }
  }

  const initial = options.initialDictData
  if (Array.isArray(initial)) sysProjectClassList.value = initial
  else if (typeof initial === 'function') sysProjectClassList.value = initial()
  else if (initial === undefined) onMounted(() => void loadDict())

  const financeTypeOptions = computed(() =>
    financeTypeOptionsOf(
      rootsOfType(sysProjectClassList.value, form[categoryField], options.excludeRootNames ?? ['商品']),
    ),
  )
  const projectTypeOptions = computed(() =>
    options.enableProjectType ? projectTypeOptionsOf(financeTypeOptions.value, form.financeType) : [],
  )

  function handleCategoryChange() {
    form.financeType = ''
    if (options.enableProjectType) form.projectType = ''
  }
  function handleFinanceTypeChange() {
    if (options.enableProjectType) form.projectType = ''
  }
  function resetClassifyFields() {
    form[categoryField] = ''
    form.financeType = ''
    form.projectType = ''
  }

  const triggers: WatchSource[] = [...(options.resetTriggers ?? [])]
  if (options.patientId !== undefined) {
    const patientId = options.patientId
    triggers.push(() => toValue(patientId))
  }
  if (triggers.length) watch(triggers, resetClassifyFields)

  return {
    sysProjectClassList,
    financeTypeOptions,
    projectTypeOptions,
    handleCategoryChange,
    handleFinanceTypeChange,
    resetClassifyFields,
    loadDict,
  }
}
