// The inpatient medical order model: its code sets and every table derived from them, the text form
// of an order's usage (administration), the display row every order screen lists, the create request,
// the formatters of the order cells, and the quantity, price and approach rules of the drug editor.
// Nothing here talks to the server. Every label is written once, in the two definition lists below;
// every other table is derived from them.
//
// The quantity rules are the doctor station's own (perDoseCount, doseOf, totalCount), so a dose
// rounds to the same count at the outpatient desk and on the ward; figures go through the money
// module, never through float products.
import { formatAmount, multiply, parseDecimal, compare, divide, round, toNumber } from '@/shell/utils/money'
import { doseOf, perDoseCount, totalCount, wholeCount } from '@/outpatient/utils/prescriptionRules'
import type {
  AdministrationFields,
  DrugOrderRow,
  FrequencyItem,
  MedicalOrder,
  OrderCreateContext,
  OrderCreatePayload,
  OrderInfoItem,
  OrderRow,
  ParsedAdministration,
} from '@/orders/types'

// ---- Code sets ----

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

// ---- Derived tables ----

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

// ---- Small readers ----

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '')

function firstSet<T>(...values: T[]): T | undefined {
  return values.find(isSet)
}

/** A number for a numeric value (number or decimal text); undefined for missing, empty or not numeric. */
function numberOf(value: unknown): number | undefined {
  if (!isSet(value) || typeof value === 'boolean') return undefined
  const d = parseDecimal(value)
  return d ? toNumber(d) : undefined
}

const joinBlank = (parts: unknown[]) =>
  parts
    .map((p) => text(p).trim())
    .filter(Boolean)
    .join(' ')

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

// ---- Administration ----

/**
 * The display text of a stored administration and its members. Missing or blank: empty. Text that
 * parses to something other than an object: that text. Not JSON at all: empty.
 */
export function parseAdministration(administration: unknown, orderType?: unknown): ParsedAdministration {
  const raw = text(administration)
  if (raw.trim() === '') return { text: '', fields: {} }
  let parsed: unknown
  try {
    parsed = JSON.parse(raw)
  } catch {
    return { text: '', fields: {} }
  }
  if (!isPlainObject(parsed)) return { text: raw, fields: {} }
  const f = parsed as AdministrationFields
  switch (resolveOrderTypeCode(orderType)) {
    case OrderType.DRUG: {
      // The dose's unit is doseUnit, else the content unit (both name the same unit when set).
      const dose = isSet(f.dose) ? `${text(f.dose)}${text(f.doseUnit) || text(f.contentUnit)}` : ''
      const days = isSet(f.days) ? `${text(f.days)}天` : ''
      return { text: joinBlank([f.approach, dose, f.frequency, f.ivgtt, days]), fields: f }
    }
    case OrderType.SERVICE:
      return { text: joinBlank([f.parts, f.sampleType, f.acupoints]), fields: f }
    case OrderType.MATERIAL:
      return { text: isSet(f.count) ? `${text(f.count)}${text(f.countUnit)}` : '', fields: f }
    default:
      return { text: '', fields: f }
  }
}

/** Names (texts or {name}) joined by "，"; a text stays as it is. */
function joinNames(value: unknown): string {
  if (Array.isArray(value)) {
    return value
      .map((v) => (isPlainObject(v) ? text(v.name) : text(v)))
      .filter(Boolean)
      .join('，')
  }
  return text(value)
}

/** The administration text of a row for its type; empty when no member is set. */
export function buildAdministration(row: Record<string, unknown>): string {
  const out: Record<string, unknown> = {}
  const putText = (key: string, value: unknown) => {
    const t = text(value)
    if (t !== '') out[key] = t
  }
  const putNumber = (key: string, value: unknown) => {
    const n = numberOf(value)
    if (n !== undefined) out[key] = n
  }
  switch (resolveOrderTypeCode(row.orderType)) {
    case OrderType.DRUG:
      putText('approach', row.approach)
      putText('frequency', row.frequency)
      putText('ivgtt', row.ivgtt)
      putNumber('dose', row.dose)
      putText('doseUnit', row.doseUnit)
      putText('contentUnit', row.contentUnit)
      putNumber('count', row.count)
      putText('countUnit', row.countUnit)
      if (Number(row.orderModeNum) === OrderMode.TEMPORARY) putText('days', row.days)
      break
    case OrderType.SERVICE: {
      putText('parts', joinNames(row.parts))
      putText('sampleType', row.sampleType)
      putNumber('executiveDeptId', row.executiveDeptId)
      putText('acupoints', joinNames(row.acupoints))
      if (Array.isArray(row.acupointList) && row.acupointList.length) out.acupointList = row.acupointList
      putText('locationType', row.locationType)
      break
    }
    case OrderType.MATERIAL:
      putNumber('count', row.count)
      putText('countUnit', row.countUnit)
      break
    default:
      return ''
  }
  return Object.keys(out).length ? JSON.stringify(out) : ''
}

// ---- Display rows ----

const LEADING_NUMBER = /^\s*(\d+(?:\.\d+)?)(.*)$/s

/** The parts of a parts text: split on "," and "，", trimmed, empties dropped. */
const partsOf = (parts: string) =>
  parts
    .split(/[,，]/)
    .map((p) => p.trim())
    .filter(Boolean)

/** A list answer as a list: an array whole, else its list, else its records, else empty. */
export function toRecordList<T = MedicalOrder>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[]
  if (isPlainObject(answer)) {
    if (Array.isArray(answer.list)) return answer.list as T[]
    if (Array.isArray(answer.records)) return answer.records as T[]
  }
  return []
}

function normalizeOrder(row: MedicalOrder): OrderRow {
  const project = isPlainObject(row.project) ? row.project : {}
  const typeNum = numberOf(row.orderType)
  const modeNum = numberOf(row.orderMode)
  const { text: administration, fields } = parseAdministration(row.administration, row.orderType)
  const parts = text(fields.parts)
  const quantity = LEADING_NUMBER.exec(text(row.totalQuantity))
  const adminCount = numberOf(fields.count)
  const partCount = partsOf(parts).length
  const count = adminCount ?? (partCount > 0 ? partCount : quantity ? numberOf(quantity[1]) : undefined)
  const countUnit = text(fields.countUnit) || (quantity ? quantity[2].trim() : '')
  return {
    id: row.id,
    orderNo: row.orderNo,
    orderSubType: row.orderSubType,
    orderName: row.orderName,
    groupNo: row.groupNo,
    skin: row.skin,
    skinResult: row.skinResult,
    entrust: row.entrust,
    status: row.status,
    startTime: row.startTime,
    firstProcessTime: row.firstProcessTime,
    firstProcessNurse: row.firstProcessNurse,
    stopTime: row.stopTime,
    totalQuantity: row.totalQuantity,
    projectId: row.projectId,
    inventoryId: row.inventoryId,
    spec: row.spec,
    executeTime: row.executeTime,
    executeStatus: row.executeStatus,
    executeId: row.executeId,
    orderSource: row.orderSource,
    orderTypeNum: typeNum ?? 0,
    orderModeNum: modeNum ?? 0,
    orderType: orderTypeLabels[text(row.orderType)] ?? text(row.orderType),
    orderMode: orderModeLabels[text(row.orderMode)] ?? text(row.orderMode),
    financeType: firstSet(row.financeType, project.financeType as MedicalOrder['financeType']),
    financeTypeName: firstSet(row.financeTypeName, project.financeTypeName as string),
    projectType: firstSet(row.projectType, project.projectType as MedicalOrder['projectType']),
    projectTypeName: firstSet(row.projectTypeName, project.projectTypeName as string),
    administration,
    adminRaw: text(row.administration),
    createDoctor: firstSet(row.createDoctor, row.createOperator),
    submitDoctor: firstSet(row.submitDoctor, row.submitOperator),
    projectName: text(row.projectName),
    checkDoctor: row.pharmacist,
    checkTime: row.auditTime,
    reviewer: row.verifyNurse,
    reviewTime: row.verifyTime,
    executeUserName: row.executeNurseName,
    stopDoctor: '',
    stopNurse: '',
    approach: text(fields.approach),
    frequency: text(fields.frequency),
    doseUnit: text(fields.doseUnit),
    contentUnit: text(fields.contentUnit),
    ivgtt: text(fields.ivgtt),
    days: text(fields.days),
    sampleType: text(fields.sampleType),
    dose: numberOf(fields.dose),
    executiveDeptId: numberOf(fields.executiveDeptId),
    parts,
    count,
    total: count,
    countUnit,
    unit: countUnit,
    price: firstSet(row.price, row.unitPrice),
    enterprise: firstSet(row.enterprise),
    inventoryBookNumStr: firstSet(row.inventoryBookNumStr),
  }
}

/** The display rows of server rows, in the same order. */
export function normalizeOrderList(rows: readonly MedicalOrder[] | null | undefined): OrderRow[] {
  return (rows ?? []).map(normalizeOrder)
}

// ---- Create request ----

/** The body of a create request: one element per row. */
export function buildCreateOrderPayloads(
  rows: readonly Record<string, unknown>[],
  context: OrderCreateContext,
): OrderCreatePayload[] {
  const temporary = context.orderMode === OrderMode.TEMPORARY
  return rows.map((row) => {
    const orderType = resolveOrderTypeCode(row.orderType)
    const payload: OrderCreatePayload = {
      admissionId: context.admissionId,
      inpatientNo: context.inpatientNo,
      patientId: context.patientId,
      orderName: text(row.orderName),
      orderMode: context.orderMode,
      orderSubType: context.orderSubType,
      orderType,
      financeType: text(firstSet(row.financeType, row.financeTypeName)),
      projectType: text(firstSet(row.projectType, row.projectTypeName)),
      entrust: text(row.entrust),
    }
    if (orderType === OrderType.ORDER) return payload
    const administration = buildAdministration(row)
    if (administration) payload.administration = administration
    const spec = text(row.spec).trim()
    Object.assign(payload, {
      projectId: numberOf(row.projectId),
      inventoryId: numberOf(row.inventoryId),
      projectName: text(row.orderName),
      skin: Number(row.skin) === 1 ? 1 : 0,
      approach: text(row.approach),
      frequency: text(row.frequency),
      ivgtt: text(row.ivgtt),
      days: temporary ? text(row.days) || '1' : '',
      dose: numberOf(row.dose),
      doseUnit: text(row.doseUnit) || text(row.contentUnit),
      count: numberOf(row.total) ?? numberOf(row.count) ?? 1,
      countUnit: text(row.countUnit) || text(row.unit),
      price: numberOf(row.price),
      executiveDeptId: numberOf(row.executiveDeptId),
      spec: spec || undefined,
      pharmacyId: context.pharmacyId,
    })
    return payload
  })
}

// ---- Formatters ----

/** The order's name (else its catalogue name, else the fallback) with its spec in 【】 when not in it. */
export function formatOrderName(row: Record<string, unknown> | null | undefined, fallback = '-'): string {
  const r = row ?? {}
  const name = text(r.orderName) || text(r.projectName) || text(r.project) || fallback
  const spec = text(r.spec).trim()
  return spec && !name.includes(spec) ? `${name}【${spec}】` : name
}

/** Approach, dose (with its unit unless withUnit is off) and frequency, blank-separated. */
export function formatUsageText(row: Record<string, unknown> | null | undefined, withUnit = true): string {
  const r = row ?? {}
  const dose = isSet(r.dose)
    ? `${text(r.dose)}${withUnit ? text(r.doseUnit) || text(r.contentUnit) : ''}`
    : ''
  return joinBlank([r.approach, dose, r.frequency])
}

/** The stored usage text, else the usage fields, else "-". */
export function formatAdministration(row: Record<string, unknown> | null | undefined): string {
  return text(row?.administration).trim() || formatUsageText(row) || '-'
}

export function formatItemType(code: unknown): string {
  if (!isSet(code)) return '-'
  return categoryOptions.find((o) => o.value === String(code))?.label ?? String(code)
}

export function formatOrderModeText(mode: unknown): string {
  if (!isSet(mode)) return '-'
  if (mode === 'long') return '长期'
  if (mode === 'temp') return '临时'
  return String(mode)
}

export interface OrderInfoOptions {
  hideTypeLabel?: boolean
  hideDetail?: boolean
}

/** The items of an order's info bar; items without a value are left out. */
export function buildOrderInfoItems(
  row: Record<string, unknown>,
  options: OrderInfoOptions = {},
): OrderInfoItem[] {
  const typeNum = Number(row.orderTypeNum)
  const typeLabel = typeNum === OrderType.DRUG ? '药品' : typeNum === OrderType.MATERIAL ? '耗材' : '服务'
  const items: OrderInfoItem[] = [
    { label: options.hideTypeLabel ? '' : typeLabel, value: formatOrderName(row) },
  ]
  if (!options.hideDetail) {
    const count = isSet(row.count) ? `${text(row.count)}${text(row.countUnit)}` : ''
    const parts = { label: '检查/治疗部位', value: text(row.parts), small: true }
    const entrust = { label: '嘱托', value: text(row.entrust) }
    if (typeNum === OrderType.DRUG) {
      const dose = isSet(row.dose) ? `${text(row.dose)}${text(row.doseUnit) || text(row.contentUnit)}` : ''
      const usage =
        text(row.administration).trim() || joinBlank([row.approach, dose, row.frequency, row.ivgtt])
      items.push({ label: '用法', value: usage, small: true }, parts)
    } else if (typeNum === OrderType.MATERIAL) {
      items.push({ label: '数量', value: count }, entrust)
    } else {
      const quantity = isSet(row.count)
        ? `${text(row.count)}${text(row.countUnit) || text(row.priceUnit)}`
        : ''
      items.push(parts, { label: '数量', value: quantity }, entrust)
    }
  }
  return items.filter((item) => item.value !== '')
}

// ---- Drug quantity ----

/** A chinese-medicine pharmacy's type. */
export const CHINESE_PHARMACY_TYPE = '2'

/** The quantity events: a fresh row or edited dose (none), an edited dosage, a unit or a count change. */
export type QuantityEvent = undefined | 'dosage' | 'unit' | 'count'

export interface QuantityContext {
  /** the chosen pharmacy's pharmacyType */
  pharmacyType?: string | number | null
  /** the PC list the frequency text is looked up in */
  pcList: readonly FrequencyItem[]
}

const isChinese = (ctx: QuantityContext) => String(ctx.pharmacyType ?? '') === CHINESE_PHARMACY_TYPE

const positive = (value: unknown) => {
  const d = parseDecimal(value)
  return d && compare(d, 0) > 0 ? d : null
}

const isSplitRow = (row: DrugOrderRow) => row.split === true || String(row.split ?? '') === '1'

/** Split, and counted in its smallest unit: the count follows dose and frequency. */
export const countsInMinUnit = (row: DrugOrderRow): boolean =>
  isSplitRow(row) && !!row.minUnit && row.countUnit === row.minUnit

/**
 * Hours between two doses: the numeric value of the frequency's PC item; 24 when the item has none or
 * the frequency is not listed. (Not the doctor station's frequencyValueOf, which keeps the last value.)
 */
export function frequencyHours(frequency: unknown, pcList: readonly FrequencyItem[]): number {
  const item = pcList.find((p) => (p.text ?? p.label) === frequency)
  return positive(item?.value) ? Number(item!.value) : 24
}

const originDosage = (row: DrugOrderRow) =>
  positive(row.originDefaultDosage) ? Number(row.originDefaultDosage) : 1

/** Recomputes a drug row's dosage, dose and count for one event, in place. */
export function applyDrugQuantity(
  row: DrugOrderRow,
  event: QuantityEvent,
  ctx: QuantityContext,
): DrugOrderRow {
  if (isChinese(ctx)) {
    if (event === 'unit') {
      row.defaultDosage = 1
      row.dose = 0
      row.count = 1
    } else if (event === 'count') {
      row.totalQuantity = row.count
    } else {
      row.count = positive(row.defaultDosage) ? row.defaultDosage : 1
      row.dose = isSet(row.defaultDosage) ? row.defaultDosage : 0
    }
    return row
  }
  if (countsInMinUnit(row)) {
    if (event === undefined) row.defaultDosage = perDoseCount(row.dose, row.content)
    if (event === 'unit') {
      row.defaultDosage = originDosage(row)
      row.dose = doseOf(row.defaultDosage, row.content)
    }
    row.count = totalCount(frequencyHours(row.frequency, ctx.pcList), row.defaultDosage, 1)
    return row
  }
  if (event === 'unit') {
    row.defaultDosage = originDosage(row)
    row.dose = doseOf(row.defaultDosage, row.content)
    row.count = 1
  } else if (event === 'count') {
    row.totalQuantity = row.count
  } else {
    if (event === undefined && positive(row.content)) row.defaultDosage = perDoseCount(row.dose, row.content)
    if (!positive(row.count)) row.count = wholeCount(positive(row.amount) ?? positive(row.defaultDosage) ?? 1)
  }
  return row
}

/** The dosage box was edited: rounded up to whole units, the dose follows, then the dosage rule. */
export function editDosage(row: DrugOrderRow, value: unknown, ctx: QuantityContext): DrugOrderRow {
  if (!isSet(value) || parseDecimal(value) === null) {
    row.defaultDosage = null
    row.dose = 0
    return applyDrugQuantity(row, 'dosage', ctx)
  }
  row.defaultDosage = wholeCount(value)
  row.dose = isChinese(ctx) ? row.defaultDosage : doseOf(row.defaultDosage, row.content)
  return applyDrugQuantity(row, 'dosage', ctx)
}

export interface StockDrug extends DrugOrderRow {
  [field: string]: unknown
}

/** A new drug row from a stock search hit, computed as a fresh row. */
export function drugRowFromStock(
  drug: StockDrug,
  ctx: QuantityContext & { orderMode?: number },
): DrugOrderRow {
  const row: DrugOrderRow = { ...drug }
  const dosage = positive(drug.defaultDosage)
  if (isChinese(ctx)) {
    // A herb without a default dosage starts at one dose, as a new row does; its dose is its dosage.
    if (!dosage) row.defaultDosage = 1
    row.dose = dosage ? drug.defaultDosage : 1
  } else if (dosage && isSet(drug.content)) {
    row.dose = doseOf(dosage, positive(drug.content) ?? 1)
  } else {
    row.dose = isSet(drug.content) ? drug.content : ''
    row.defaultDosage = dosage ? drug.defaultDosage : 1
  }
  if (isSplitRow(drug)) {
    row.countUnit =
      ctx.orderMode === OrderMode.TEMPORARY ? drug.unit || drug.minUnit : drug.minUnit || drug.unit
  } else {
    row.countUnit = drug.unit
  }
  row.count = wholeCount(positive(drug.amount) ?? positive(drug.count) ?? dosage ?? 1)
  row.totalQuantity = isSet(drug.count) ? drug.count : 1
  row.ivgtt = ''
  row.skin = ''
  row.entrust = ''
  return applyDrugQuantity(row, undefined, ctx)
}

/** The dosage of an order reopened for change. */
export function reopenedDosage(order: { dose?: unknown; content?: unknown }, ctx: QuantityContext): unknown {
  if (isChinese(ctx)) return order.dose
  const dose = parseDecimal(order.dose)
  const content = positive(order.content)
  if (!dose || !content) return 0
  return Math.max(1, toNumber(divide(dose, content, 0)))
}

// ---- Prices ----

/**
 * countPrice: split price in the smallest unit, else retail (else unit) price, times the count. A
 * price of 0 is no price: the drug records keep 0 for a price never filled in, so it falls back.
 */
export function drugCountPrice(row: DrugOrderRow): string {
  const count = parseDecimal(row.count)
  const split = countsInMinUnit(row) && positive(row.splitPrice) !== null
  const price = parseDecimal(
    split ? row.splitPrice : positive(row.retailPrice) !== null ? row.retailPrice : row.price,
  )
  return count && price ? formatAmount(multiply(price, count)) : formatAmount(0)
}

/** A price as the editors show it. */
export const priceText = (amount: unknown): string => `￥${formatAmount(amount)}`

/** How many a service line counts: its parts for a "part" location, else its count (1 when none). */
export function serviceCount(row: Record<string, unknown>): number {
  if (row.locationType === 'part') {
    if (Array.isArray(row.partList) && row.partList.length) return row.partList.length
    const parts = partsOf(text(row.parts))
    return parts.length || 1
  }
  return positive(row.count) ? toNumber(round(parseDecimal(row.count)!, 4)) : 1
}

export function servicePrice(row: Record<string, unknown>): string {
  const price = parseDecimal(row.price)
  return price ? formatAmount(multiply(price, serviceCount(row))) : formatAmount(0)
}

// ---- Approach rules ----

export const SKIN_TEST_APPROACHES = ['静滴', '静注', '肌注', '皮下', '皮内'] as const

/** A drug the patient brings: no stock check, and a count of 0 is allowed. */
export const SELF_SUPPLIED = '自备药品'

export const allowsDripSpeed = (approach: unknown): boolean => text(approach).startsWith('静滴')

export const allowsSkinTest = (approach: unknown): boolean =>
  SKIN_TEST_APPROACHES.some((a) => text(approach).startsWith(a))

/** A new approach: the drip speed and the skin test go when the approach allows none. */
export interface ApproachRow {
  approach?: string
  ivgtt?: string
  skin?: unknown
  [field: string]: unknown
}

export function changeApproach(row: ApproachRow, approach: string): ApproachRow {
  row.approach = approach
  if (!allowsDripSpeed(approach)) row.ivgtt = ''
  if (!allowsSkinTest(approach)) row.skin = 0
  return row
}

export const isSelfSupplied = (row: { entrust?: unknown }): boolean => text(row.entrust) === SELF_SUPPLIED

/** A drug row's count is acceptable: above 0, or 0 for a self-supplied drug. */
export function countAccepted(row: DrugOrderRow): boolean {
  if (positive(row.count)) return true
  return isSelfSupplied(row) && parseDecimal(row.count ?? 0) !== null && compare(row.count ?? 0, 0) === 0
}
