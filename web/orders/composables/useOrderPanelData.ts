// The dictionaries of the order panel: the usage lists (TJ approaches, PC frequencies, DS drip
// speeds), the order classes (YZFL), the project class tree with what the panel derives from it
// (the entrust options and the nursing-order categories under the root 医嘱), the record phrases
// (whether the free-text box offers the 医嘱 phrases) and the pharmacies of the bottom bar.
import { computed, shallowRef } from 'vue'
import { ElMessage } from 'element-plus'
import { getProjectClassTree } from '@/shell/api/catalogue'
import { getPharmacyList } from '@/pharmacy/api/pharmacy'
import { getMedicalRecordTree } from '@/shell/api/lookup'
import { dictItems } from '@/shell/api/dictCache'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { DictItem } from '@/shell/api/dict'
import type { NursingCategory } from '@/orders/composables/useOrderActions'
import type { DictTreeNode } from '@/outpatient/types'

/** A node of the project class tree (or of the record phrase tree). */
export interface ClassNode {
  id?: number | string
  value?: number | string
  dictName?: string
  name?: string
  typeCode?: string
  children?: ClassNode[]
  [field: string]: unknown
}

export interface PharmacyChoice {
  id: string
  pharmacyName: string
  /** "2" for the Chinese-medicine pharmacy */
  pharmacyType: string
}

export const ORDER_ROOT = '医嘱'
export const ENTRUST_NODE = '嘱托'
export const GOODS_ROOT = '商品'

export const nodeName = (n: ClassNode) => String(n.dictName ?? n.name ?? '')
const childrenOf = (n: ClassNode | undefined) => (Array.isArray(n?.children) ? n.children : [])

/** The entrust options: the names under 医嘱 → 嘱托 of the class tree. */
export function entrustOptionsOf(tree: readonly ClassNode[]): string[] {
  const root = tree.find((n) => nodeName(n) === ORDER_ROOT)
  const entrust = childrenOf(root).find((n) => nodeName(n) === ENTRUST_NODE)
  return childrenOf(entrust).map(nodeName).filter(Boolean)
}

/**
 * The nursing-order categories: each child of 医嘱 that has children, but 嘱托, whose names are the
 * entrust texts written on other orders rather than orders of their own.
 */
export function nursingConfigOf(tree: readonly ClassNode[]): NursingCategory[] {
  const root = tree.find((n) => nodeName(n) === ORDER_ROOT)
  return childrenOf(root)
    .filter((n) => childrenOf(n).length > 0 && nodeName(n) !== ENTRUST_NODE)
    .map((n) => ({
      label: nodeName(n),
      value: String(n.value ?? ''),
      field: `orderField${String(n.id ?? '')}`,
      options: childrenOf(n).map(nodeName).filter(Boolean),
    }))
}

/** Category 1's pharmacies (type "1" unless given), then category 2's (type "2" unless given). */
export function pharmacyChoices(
  western: readonly Record<string, unknown>[],
  chinese: readonly Record<string, unknown>[],
) {
  const choice = (p: Record<string, unknown>, type: string): PharmacyChoice => ({
    id: String(p.id ?? ''),
    pharmacyName: String(p.pharmacyName ?? ''),
    pharmacyType: p.pharmacyType === undefined || p.pharmacyType === null ? type : String(p.pharmacyType),
  })
  return [...western.map((p) => choice(p, '1')), ...chinese.map((p) => choice(p, '2'))]
}

const listOf = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : [])

export function useOrderPanelData() {
  const tjList = shallowRef<DictItem[]>([])
  const pcList = shallowRef<DictItem[]>([])
  const dsList = shallowRef<DictItem[]>([])
  const yzflList = shallowRef<DictItem[]>([])
  const classTree = shallowRef<ClassNode[]>([])
  const phraseTree = shallowRef<DictTreeNode[]>([])
  const pharmacies = shallowRef<PharmacyChoice[]>([])

  /** The class tree without the root 商品. */
  const sysProjectClassList = computed(() => classTree.value.filter((n) => nodeName(n) !== GOODS_ROOT))
  const entrustOptions = computed(() => entrustOptionsOf(classTree.value))
  const nursingConfig = computed(() => nursingConfigOf(classTree.value))
  const firstSubType = computed(() => (yzflList.value[0] ? String(yzflList.value[0].value) : ''))
  const hasAdvicePhrases = computed(() =>
    phraseTree.value.some((n) => n.typeCode === 'YZ' && (n.children?.length ?? 0) > 0),
  )

  async function loadDicts() {
    try {
      const answers = await Promise.all(['TJ', 'PC', 'DS', 'YZFL'].map((code) => dictItems(code)))
      const [tj, pc, ds, yzfl] = answers.map((res) => (succeeded(res) ? listOf<DictItem>(res.result) : []))
      tjList.value = tj
      pcList.value = pc
      dsList.value = ds
      yzflList.value = yzfl
    } catch (err) {
      logRequestError('字典加载失败', err)
      ElMessage.error('字典加载失败，请刷新页面重试')
    }
  }

  async function loadClassTree() {
    try {
      const res = await getProjectClassTree()
      if (succeeded(res)) classTree.value = listOf<ClassNode>(res.result)
    } catch (err) {
      logRequestError('项目分类字典加载失败', err)
    }
  }

  async function loadPhrases() {
    try {
      const res = await getMedicalRecordTree()
      phraseTree.value = succeeded(res) ? listOf<DictTreeNode>(res.result) : []
    } catch (err) {
      logRequestError('获取医嘱短语失败', err)
    }
  }

  async function loadPharmacies() {
    try {
      const [western, chinese] = await Promise.all([
        getPharmacyList({ category: 1 }),
        getPharmacyList({ category: 2 }),
      ])
      pharmacies.value = pharmacyChoices(
        succeeded(western) ? listOf(western.result) : [],
        succeeded(chinese) ? listOf(chinese.result) : [],
      )
    } catch (err) {
      logRequestError('获取药房列表失败', err)
    }
  }

  /** The dictionaries and the class tree: started when the panel is created. */
  const ready = Promise.all([loadDicts(), loadClassTree()])

  return {
    tjList,
    pcList,
    dsList,
    yzflList,
    classTree,
    sysProjectClassList,
    phraseTree,
    pharmacies,
    entrustOptions,
    nursingConfig,
    firstSubType,
    hasAdvicePhrases,
    ready,
    loadPhrases,
    loadPharmacies,
  }
}
