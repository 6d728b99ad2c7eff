// The logic of a service block (检查, 检验, 治疗, 手术, 其他): its lines, the search of its kind, the
// amounts and the examination parts. The block component only lays it out.
import { computed, ref, watchEffect } from 'vue'
import { searchMedicalService } from '@/pharmacy/api/pharmacy'
import { formatAmount, multiply, parseDecimal, sum, type Amount } from '@/shell/utils/money'
import { succeeded } from '@/shell/utils/feedback'
import { partsOfLine } from '@/outpatient/components/pickers/selection'
import { isEditable } from '@/outpatient/components/prescriptions/shared'
import {
  SERVICE_BLOCKS,
  type ServiceBlockKind,
  type ServicePricing,
} from '@/outpatient/constants/serviceBlocks'
import type {
  NumberText,
  OrderableService,
  PartChoice,
  ServiceBlockData,
  ServiceLine,
} from '@/outpatient/types'

const isSeparateFlag = (v: unknown): boolean => v === true || v === 1 || v === '1' || v === 'true'

/** The price one counted unit of the line costs under the block's pricing rule. */
export function unitPriceOf(pricing: ServicePricing, line: Partial<ServiceLine>): unknown {
  const separate =
    pricing === 'separate' &&
    isSeparateFlag(line.isSeparate) &&
    Boolean(line.retailUnit) &&
    line.countUnit === line.retailUnit
  return separate ? line.separateRetailPrice : line.price
}

/** The line amount with two decimals; a missing price or count counts as 0. */
export function lineAmount(pricing: ServicePricing, line: Partial<ServiceLine>): string {
  const price = parseDecimal(unitPriceOf(pricing, line))
  const count = parseDecimal(line.count)
  if (!price || !count) return formatAmount(0)
  return formatAmount(multiply(price, count))
}

/** The block total: the sum of the line amounts as shown. */
export function blockTotal(pricing: ServicePricing, lines: readonly Partial<ServiceLine>[]): string {
  return formatAmount(sum(lines.map((l): Amount => lineAmount(pricing, l))))
}

/**
 * A new line for a picked service: counted in its price unit, its own count or 1, and the first
 * executing department when it has any.
 */
export function lineFromService(service: OrderableService): ServiceLine {
  const { id, ...rest } = service
  const first = service.deptList?.[0]
  const amount = parseDecimal(service.amount)
  return {
    ...rest,
    projectId: id,
    count: amount && amount.units > 0n ? (service.amount as NumberText) : 1,
    countUnit: service.priceUnit ?? '',
    executiveDeptId: first ? String(first.id) : '',
    remark: '',
    status: 1,
  }
}

/** The examination line with the parts picked (none: no parts and a count of 1). */
export function withParts(line: ServiceLine, picked: PartChoice[]): ServiceLine {
  const { parts, partList, count } = partsOfLine(picked)
  return { ...line, parts, partList, count }
}

/** Lines can be deleted and edited while they have no status or status 1. */
export const isLineOpen = (line: Partial<ServiceLine>): boolean => isEditable(line.status)

/** The block's state and operations; `initial` is the block as the visit holds it. */
export function useServiceBlock(kind: ServiceBlockKind, initial: ServiceBlockData = {}) {
  const spec = SERVICE_BLOCKS[kind]
  const id = ref<NumberText | undefined>(initial.id)
  const status = ref<NumberText | null | undefined>(initial.status ?? 1)
  // A saved line may carry its department id as a number; the select holds texts.
  const tableData = ref<ServiceLine[]>(
    (initial.prescriptionItems ?? []).map((l) => {
      const line = { ...l, executiveDeptId: String(l.executiveDeptId ?? '') }
      if (spec.extra === 'parts' && !l.parts && l.partList?.length)
        line.parts = l.partList.map((p) => p.name).join('，')
      return line
    }),
  )
  const searchRows = ref<OrderableService[]>([])
  const searching = ref(false)
  let searchSeq = 0

  // Each line carries its amount, as the visit and the prints read it.
  watchEffect(() => {
    for (const line of tableData.value) {
      const amount = lineAmount(spec.pricing, line)
      if (line.countPrice !== amount) line.countPrice = amount
    }
  })
  const total = computed(() => blockTotal(spec.pricing, tableData.value))

  /** Searches the block's kind; an answer overtaken by a later search is dropped. */
  async function search(keyword: string): Promise<void> {
    const seq = ++searchSeq
    searching.value = true
    try {
      const res = await searchMedicalService({ condition: keyword, category: spec.category })
      if (seq !== searchSeq) return
      searchRows.value = succeeded(res) && Array.isArray(res.result) ? (res.result as OrderableService[]) : []
    } finally {
      if (seq === searchSeq) searching.value = false
    }
  }

  /** Adds a line for the service; its index. */
  function add(service: OrderableService): number {
    tableData.value.push(lineFromService(service))
    return tableData.value.length - 1
  }

  /** Removes an open line; the saved line's id as {projectId} for the server, else null. */
  function remove(index: number): { projectId: NumberText } | null {
    const line = tableData.value[index]
    if (!line || !isLineOpen(line)) return null
    tableData.value.splice(index, 1)
    return line.id !== undefined && line.id !== '' ? { projectId: line.id } : null
  }

  function setParts(index: number, picked: PartChoice[]): void {
    const line = tableData.value[index]
    if (line) tableData.value[index] = withParts(line, picked)
  }

  /** What the examination and treatment sheet prints for the block. */
  const printData = () => ({ projectList: tableData.value, totalPrice: total.value })

  return {
    spec,
    id,
    status,
    tableData,
    searchRows,
    searching,
    total,
    search,
    add,
    remove,
    setParts,
    printData,
  }
}
