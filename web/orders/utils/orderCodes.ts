// The inpatient medical order's code sets and every table derived from them. Every label is written
// once, in the definition lists below; every other table is derived from them.
export const orderModeDefs = [
  { key: 'LONG_TERM', code: 1, label: '长期' },
  { key: 'TEMPORARY', code: 2, label: '临时' },
] as const

export const orderTypeDefs = [
  { key: 'DRUG', code: 1, label: '药品', aliases: [] as string[] },
  { key: 'MATERIAL', code: 2, label: '耗材', aliases: ['物资'] },
  { key: 'SERVICE', code: 3, label: '服务', aliases: [] as string[] },
  { key: 'ORDER', code: 4, label: '医嘱', aliases: [] as string[] },
] as const

type TagType = 'info' | 'warning' | 'danger' | 'primary' | 'success'

const orderStatusDefs = [
  { key: 'WAIT_SUBMIT', code: 0, label: '待提交', bgColor: '#909399', tagType: 'info' },
  { key: 'WAIT_CHECK', code: 1, label: '待核对', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'WAIT_AUDIT', code: 2, label: '待审核', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'REJECT', code: 3, label: '已驳回', bgColor: '#f56c6c', tagType: 'danger' },
  { key: 'WAIT_PROCESS', code: 4, label: '待处理', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'PROCESSED', code: 5, label: '已处理', bgColor: '#409eff', tagType: 'primary' },
  { key: 'FINISHED', code: 6, label: '已完成', bgColor: '#67c23a', tagType: 'success' },
  { key: 'STOPPED', code: 7, label: '已停止', bgColor: '#909399', tagType: 'info' },
] as const satisfies readonly {
  key: string
  code: number
  label: string
  bgColor: string
  tagType: TagType
}[]

const executeStatusDefs = [
  { key: 'WAIT_PROCESS', code: 100, label: '待处理', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'WAIT_DISPATCH', code: 101, label: '待调配', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'WAIT_DISPENSE', code: 102, label: '待发药', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'WAIT_VERIFY', code: 103, label: '待查对', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'WAIT_EXECUTE', code: 104, label: '待执行', bgColor: '#e6a23c', tagType: 'warning' },
  { key: 'EXECUTED', code: 105, label: '已完成', bgColor: '#67c23a', tagType: 'success' },
] as const satisfies readonly {
  key: string
  code: number
  label: string
  bgColor: string
  tagType: TagType
}[]

type KeyCodes<D extends readonly { key: string; code: number }[]> = {
  readonly [E in D[number] as E['key']]: E['code']
}

function keyCodes<D extends readonly { key: string; code: number }[]>(defs: D): KeyCodes<D> {
  return Object.freeze(Object.fromEntries(defs.map((d) => [d.key, d.code]))) as unknown as KeyCodes<D>
}

export const OrderMode = keyCodes(orderModeDefs)
export const OrderType = keyCodes(orderTypeDefs)
export const OrderStatus = keyCodes(orderStatusDefs)
export const ExecuteStatus = keyCodes(executeStatusDefs)

/** The type codes as text. */
export const OrderTypeCode = Object.freeze(
  Object.fromEntries(orderTypeDefs.map((d) => [d.key, String(d.code)])),
) as unknown as { readonly [K in (typeof orderTypeDefs)[number]['key']]: string }

/** Type code (a number or its text: object keys are texts either way) to label. */
export const orderTypeLabels: Readonly<Record<string, string>> = Object.fromEntries(
  orderTypeDefs.map((d) => [String(d.code), d.label]),
)

/** All four types as options. */
export const categoryOptions: readonly { value: string; label: string }[] = orderTypeDefs.map((d) => ({
  value: String(d.code),
  label: d.label,
}))

/** The type choice of the search bars: free-text orders are not searched for by type. */
export const orderTypeOptions = categoryOptions.filter((o) => o.value !== OrderTypeCode.ORDER)

/** Mode code as text to label; "0" is a filter's "all". */
export const orderModeLabels: Readonly<Record<string, string>> = {
  '0': '全部',
  ...Object.fromEntries(orderModeDefs.map((d) => [String(d.code), d.label])),
}

export const orderModeOptions: readonly { value: string; label: string }[] = orderModeDefs.map((d) => ({
  value: String(d.code),
  label: d.label,
}))

export const orderStatusOptions: readonly { value: number; label: string }[] = orderStatusDefs.map((d) => ({
  value: d.code,
  label: d.label,
}))

/** A status's label; a code without one reads 未知 and the code. */
export function orderStatusLabel(code: unknown): string {
  return orderStatusDefs.find((d) => String(d.code) === String(code))?.label ?? `未知(${String(code)})`
}

export interface StatusTag {
  label: string
  bgColor: string
  tagType: TagType
}

const tagMap = (defs: readonly { code: number; label: string; bgColor: string; tagType: TagType }[]) =>
  Object.fromEntries(
    defs.map((d) => [d.code, { label: d.label, bgColor: d.bgColor, tagType: d.tagType }]),
  ) as Readonly<Record<number, StatusTag>>

export const orderStatusTagMap = tagMap(orderStatusDefs)
export const executeStatusTagMap = tagMap(executeStatusDefs)

/** The row field holding the status a tab of the nurse check dialog shows. */
export const checkTabStatusField = {
  check: 'status',
  stopped: 'status',
  process: 'executeStatus',
  processed: 'executeStatus',
} as const

/** Types 1 to 3: the code as text to the label followed by the aliases (matches class tree roots). */
export const orderTypeAliases: Readonly<Record<string, readonly string[]>> = Object.fromEntries(
  orderTypeDefs
    .filter((d) => d.code !== OrderType.ORDER)
    .map((d) => [String(d.code), [d.label, ...d.aliases]]),
)

/** A type as a code: numbers stay, digit texts become numbers, labels and aliases their code, else 4. */
export function resolveOrderTypeCode(value: unknown): number {
  if (typeof value === 'number') return value
  if (typeof value === 'string') {
    const text = value.trim()
    if (/^\d+$/.test(text)) return Number(text)
    const def = orderTypeDefs.find((d) => d.label === text || (d.aliases as readonly string[]).includes(text))
    if (def) return def.code
  }
  return OrderType.ORDER
}

export function orderModeTagType(mode: unknown): TagType {
  const n = Number(mode)
  return n === OrderMode.LONG_TERM ? 'primary' : n === OrderMode.TEMPORARY ? 'warning' : 'info'
}

export function orderTypeTagType(type: unknown): TagType {
  const n = Number(type)
  if (n === OrderType.DRUG) return 'primary'
  if (n === OrderType.MATERIAL) return 'success'
  if (n === OrderType.SERVICE) return 'warning'
  return 'info'
}

/** The tabs of the inpatient fee screens. */
export const feeTabs: readonly { name: string; label: string }[] = [
  { name: 'byItem', label: '按项目汇总' },
  { name: 'byCategory', label: '按项目分类' },
  { name: 'byDate', label: '按日期汇总' },
  { name: 'detail', label: '按收费明细' },
  { name: 'prepay', label: '预交款' },
  { name: 'settle', label: '结算单' },
  { name: 'statement', label: '结算清单' },
]

/** The fee tab of the ward frame: no settlement sheets there. */
export const wardFeeTabs = feeTabs.filter((t) => t.name !== 'settle' && t.name !== 'statement')
