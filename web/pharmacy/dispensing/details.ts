// The dispensing details and sales summary: their rows, code sets, query and the turning of a
// retail order into a detail row. Nothing here talks to a server.
import moment from 'moment'
import { orderTypeAliases, OrderType, orderTypeLabels } from '@/orders/utils/orderCodes'
import type { Id } from '@/shell/types'

export interface CodeTag {
  label: string
  type: 'primary' | 'success' | 'warning' | 'danger' | 'info'
}

/** dispenseStatus of a detail row */
export const DispenseDetailStatus: Record<string, CodeTag> = {
  0: { label: '待退药', type: 'warning' },
  1: { label: '已发药', type: 'success' },
  2: { label: '已退药', type: 'danger' },
}
export const dispenseStatusOptions = [
  { value: '1', label: '已发药' },
  { value: '0', label: '待退药' },
  { value: '2', label: '已退药' },
]
/** traceCodeStatus of a row: whether its codes went to the traceability platform */
export const RetailUploadStatus: Record<string, CodeTag> = {
  0: { label: '未上传', type: 'warning' },
  1: { label: '已上传', type: 'success' },
}
export const uploadStatusOptions = [
  { value: '0', label: '未上传' },
  { value: '1', label: '已上传' },
]
export const DispenseSource: Record<string, CodeTag> = {
  local: { label: '内部', type: 'primary' },
  his: { label: '外部', type: 'success' },
  chs: { label: '外部', type: 'success' },
}
export const sourceOptions = [
  { value: 'local', label: '内部' },
  { value: 'his', label: '外部' },
]
export const visitTypeOptions = [
  { value: '1', label: '门诊' },
  { value: '2', label: '住院' },
]
/** 选择类别: drugs and consumables */
export const categoryOptions = [OrderType.DRUG, OrderType.MATERIAL].map((code) => ({
  value: String(code),
  label: orderTypeLabels[String(code)],
}))

export const UNKNOWN_TAG: CodeTag = { label: '未知', type: 'info' }
export const tagOf = (set: Record<string, CodeTag>, value: unknown): CodeTag =>
  set[String(value ?? '')] ?? UNKNOWN_TAG

export interface DetailRow {
  id: Id
  patientName?: string
  gender?: unknown
  age?: unknown
  visitNo?: string
  inpatientNo?: string
  prescriptionNo?: string
  billNo?: string
  billType?: string
  code?: string
  projectCategoryName?: string
  feeCategoryName?: string
  projectName?: string
  spec?: string
  batchNo?: string
  manufacturer?: string
  dispenseStatus?: number
  auditStatus?: number
  dispenseTime?: string
  quantity?: unknown
  unit?: string
  price?: unknown
  amount?: unknown
  insuranceName?: string
  insuranceCode?: string
  traceCodeList?: string[]
  traceCodeStatus?: unknown
  traceCodeStatusName?: string
  source?: string
  [field: string]: unknown
}

/** The filters of the details page; the summary page uses the same fields it has. */
export interface DetailFilters {
  storeId: string
  dateRange: [string, string]
  visitType: string
  projectCategory: string
  feeCategory: string
  dispenseStatus: string
  source: string
  uploadStatus: string
  keyword: string
}

/** One select of the dispensing lists' filter bar, bound to a text field of the filters. */
export interface FilterSelect {
  key: Exclude<keyof DetailFilters, 'dateRange' | 'keyword'>
  placeholder: string
  width: number
  options: readonly { value: string; label: string }[]
}

/** The details list's own selects: 选择状态, 选择来源 and 上传状态. */
export const detailStateSelects: readonly FilterSelect[] = [
  { key: 'dispenseStatus', placeholder: '选择状态', width: 110, options: dispenseStatusOptions },
  { key: 'source', placeholder: '选择来源', width: 110, options: sourceOptions },
  { key: 'uploadStatus', placeholder: '上传状态', width: 110, options: uploadStatusOptions },
]

export const today = () => moment().format('YYYY-MM-DD')

export function defaultFilters(): DetailFilters {
  return {
    storeId: '',
    dateRange: [today(), today()],
    visitType: '',
    projectCategory: '',
    feeCategory: '',
    dispenseStatus: '',
    source: '',
    uploadStatus: '',
    keyword: '',
  }
}

const isSet = (v: unknown) => v !== undefined && v !== null && v !== ''

/** The query of both list calls: the pager and each filter only when set. */
export function detailQuery(f: DetailFilters, pageNum: number, pageSize: number): Record<string, unknown> {
  const q: Record<string, unknown> = { pageNum, pageSize }
  for (const key of [
    'storeId',
    'visitType',
    'projectCategory',
    'feeCategory',
    'dispenseStatus',
    'source',
  ] as const)
    if (isSet(f[key])) q[key] = f[key]
  const keyword = f.keyword.trim()
  if (keyword) q.keyword = keyword
  if (isSet(f.uploadStatus)) q.uploadStatus = Number(f.uploadStatus)
  if (f.dateRange?.[0]) q.startDate = f.dateRange[0]
  if (f.dateRange?.[1]) q.endDate = f.dateRange[1]
  return q
}

/** The codes of a retail order's traceCodes text: each entry's part before "*", trimmed, empties left out. */
export function retailCodes(text: unknown): string[] {
  return String(text ?? '')
    .split(',')
    .map((entry) => entry.split('*')[0].trim())
    .filter((code) => code !== '')
}

/** [year, month, day, hour?, minute?, second?] as "YYYY-MM-DD HH:mm:ss"; "-" for anything else. */
export function billTimeText(value: unknown): string {
  if (!Array.isArray(value) || value.length < 3) return '-'
  const [y, mo, d, h = 0, mi = 0, s = 0] = value.map((v) => Number(v) || 0)
  const two = (n: number) => String(n).padStart(2, '0')
  return `${String(y).padStart(4, '0')}-${two(mo)}-${two(d)} ${two(h)}:${two(mi)}:${two(s)}`
}

/** A retail order of getRetailUploadPage as a row of the details table. */
export function retailToDetailRow(order: Record<string, unknown>): DetailRow {
  const source = order.source === 'chs' || order.source === 'his' ? String(order.source) : 'local'
  const status = order.status
  return {
    id: order.id as Id,
    patientName: String(order.userName ?? ''),
    prescriptionNo: String(order.billType ?? ''),
    billType: String(order.billType ?? ''),
    traceCodeList: retailCodes(order.traceCodes),
    source,
    traceCodeStatus: status,
    traceCodeStatusName: tagOf(RetailUploadStatus, status).label,
    dispenseTime: billTimeText(order.billTime),
    dispenseStatus: Number(order.dispenseStatus) || 0,
    physicType: order.physicType,
    userTel: order.userTel,
    medicDoctor: order.medicDoctor,
    medicDispenser: order.medicDispenser,
  }
}

export interface ClassNode {
  dictName?: string
  children?: ClassNode[]
  [field: string]: unknown
}

const CLASS_ROOTS = ['药品', '耗材', '物资']

/** 财务分类: the children of the class tree's 药品, 耗材 and 物资 roots, only the category's when one is chosen. */
export function financeClassOptions(tree: readonly ClassNode[], category: string) {
  const names = category ? (orderTypeAliases[category] ?? []) : CLASS_ROOTS
  return tree
    .filter((root) => CLASS_ROOTS.includes(String(root.dictName)) && names.includes(String(root.dictName)))
    .flatMap((root) => root.children ?? [])
    .map((c) => ({ value: String(c.dictName ?? ''), label: String(c.dictName ?? '') }))
}

/** 获取: what is wrong with the range of a pull (at most 5 days apart), or null. */
export function pullRangeProblem(range: readonly unknown[] | null | undefined): string | null {
  const [start, end] = range ?? []
  if (!start || !end) return '请选择起止日期！'
  const a = moment(String(start), 'YYYY-MM-DD', true)
  const b = moment(String(end), 'YYYY-MM-DD', true)
  if (!a.isValid() || !b.isValid()) return '选择的日期不合法！'
  if (b.isBefore(a)) return '结束日期不能早于开始日期！'
  if (b.diff(a, 'days') > 5) return '日期查询范围不能超过5天，请重新选择！'
  return null
}
