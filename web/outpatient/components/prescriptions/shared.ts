// What the four prescription blocks share: the line status texts, when a line may go, the columns
// of the stock search, the prescription type of the western blocks, and the focus after a take.
import { nextTick, ref, type Ref } from 'vue'
import type { DrugSearchColumn } from '@/shell/components/DrugSearch.vue'
import type { BlockState, DictOption, NumberText, PharmacyOption, PrescriptionLine } from '@/outpatient/types'

/** PrescriptionLineStatus: 1 (or none) editable; the others are shown as a tag and lock the line. */
export const LINE_STATUS_TEXT: Record<string, string> = {
  '2': '已收费',
  '3': '已退费',
  '4': '已关闭',
  '0': '已退单',
}

export const statusText = (status: NumberText | null | undefined): string =>
  status === undefined || status === null || status === '' ? '' : (LINE_STATUS_TEXT[String(status)] ?? '')

/** A line can be deleted while its status is empty or 1. */
export const isEditable = (status: NumberText | null | undefined): boolean =>
  status === undefined || status === null || status === '' || String(status) === '1'

export const SEARCH_PLACEHOLDER = '请搜索项目名称/项目编码/拼音简码/条形码'

export const DRUG_COLUMNS: DrugSearchColumn<PrescriptionLine>[] = [
  { prop: 'projectName', label: '项目名/商品名', minWidth: 140 },
  { prop: 'spec', label: '规格', width: 80, align: 'center' },
  { prop: 'batchNo', label: '批号', width: 100 },
  { prop: 'bookNumStr', label: '库存', width: 70 },
  { prop: 'chsName', label: '医保名称', minWidth: 100 },
  { prop: 'chsCode', label: '医保编码', minWidth: 100 },
  { prop: 'classAb', label: '甲乙类', width: 70 },
  { prop: 'enterprise', label: '生产厂家', minWidth: 110 },
]

/** The units a line may be prescribed in: the sale unit, and the smallest one when it may be split. */
export function unitsOf(line: PrescriptionLine): string[] {
  const units = line.unit ? [line.unit] : []
  const split = line.split === true || String(line.split ?? '') === '1'
  if (split && line.minUnit && line.minUnit !== line.unit) units.push(line.minUnit)
  return units
}

/** A saved line's id, for the deleteItem event (new lines have none). */
export const savedId = (line: { id?: NumberText }): NumberText | null =>
  line.id === undefined || line.id === null || line.id === '' ? null : line.id

/** Takes the line at `index` out of `list`; its saved id, for the deleteItem event, or null. */
export function takeOutSaved<T extends { id?: NumberText }>(list: T[], index: number): NumberText | null {
  const [line] = list.splice(index, 1)
  return line ? savedId(line) : null
}

/** After a take: the last matching input of the block (the new line's count) gets the focus. */
export function focusLast(root: Ref<HTMLElement | undefined>, selector: string): void {
  void nextTick(() => {
    const inputs = root.value?.querySelectorAll<HTMLInputElement>(selector)
    inputs?.[inputs.length - 1]?.focus()
  })
}

/** The prescription type (处方类型) of a western block: its value and the text printed for it. */
export function useSubType(
  given: { subType?: NumberText; subTypeName?: string },
  options: () => DictOption[],
): { subType: Ref<NumberText>; subTypeName: Ref<string>; onSubType: (value: NumberText) => void } {
  const subType = ref<NumberText>(given.subType !== undefined ? String(given.subType) : '1')
  const subTypeName = ref(given.subTypeName ?? '普通')
  const onSubType = (value: NumberText) => {
    subType.value = value
    subTypeName.value = options().find((c) => String(c.value) === String(value))?.text ?? ''
  }
  return { subType, subTypeName, onSubType }
}

/** The props every block takes besides its own dictionaries and its loaded block. */
export interface BlockProps {
  title?: string
  pcList?: DictOption[]
  pharmacyList?: PharmacyOption[]
  showMask?: boolean
  /** The queue row and the open record, for the print preview. */
  user?: Record<string, unknown>
  recordData?: Record<string, unknown>
  /** Where the block keeps what it holds now, for the visit that owns it. */
  state?: BlockState
}

/** What a block's header takes straight from the block's props (with BLOCK_DEFAULTS applied). */
export const headerOf = (p: {
  title: string
  pharmacyList: PharmacyOption[]
  showMask: boolean
  user: Record<string, unknown>
  recordData: Record<string, unknown>
}) => ({
  title: p.title,
  pharmacyList: p.pharmacyList,
  showMask: p.showMask,
  user: p.user,
  recordData: p.recordData,
})

export const BLOCK_DEFAULTS = {
  pcList: () => [],
  pharmacyList: () => [],
  showMask: false,
  user: () => ({}),
  recordData: () => ({}),
  block: () => ({}),
}

/**
 * Links a block's working values into the state its visit owns: the state reads through them from
 * then on (a reactive object unwraps the refs), so the visit sees every change without asking the
 * component. A block shown on its own (no state) keeps them to itself.
 */
export function shareBlockState(
  state: BlockState | undefined,
  values: Record<string, Ref<unknown> | object>,
): void {
  if (!state) return
  for (const [name, value] of Object.entries(values)) state[name] = value
}
