import { LEVEL_FIELDS, LEVEL_NAMES, type InstitutionLevel } from '@/shell/api/catalogue'
import type { MedicalServiceCategory, MedicalServiceItem } from '@/shell/types'
import { parseDecimal, sum, toPlainText } from '@/shell/utils/money'

// The rules of the service catalogue pages that hold without a screen: which finance classes an
// editor offers, how a platform row becomes a form, the level-price hint and check, a
// combination's items and sums, and the query of each list.

/** The three list pages: examinations, laboratory tests (single items and combinations), the rest. */
export type CataloguePage = 'check' | 'inspect' | 'other'

/** A node of the FWS class tree: a finance class with its project classes as children. */
export interface ServiceClass {
  id?: number | string
  value: string
  dictName: string
  children?: ServiceClass[]
}

/** A row of the platform price catalogue, as the take-over search answers it. */
export type PlatformRow = Partial<MedicalServiceItem> & { id?: number | string; projectType?: string }

const LAB_CLASSES = ['化验', '检验']
const OWN_PAGE_CLASSES = ['检查', ...LAB_CLASSES]

/** The finance class an examination or laboratory editor is fixed to; none on the other page. */
export function fixedFinanceClass(tree: ServiceClass[], page: CataloguePage): ServiceClass | undefined {
  if (page === 'check') return tree.find((c) => c.dictName === '检查')
  if (page === 'inspect') return tree.find((c) => LAB_CLASSES.includes(c.dictName))
  return undefined
}

/** The finance classes an editor offers: the other-services editor leaves out the pages of their own. */
export function financeClassesFor(tree: ServiceClass[], page: CataloguePage): ServiceClass[] {
  return page === 'other' ? tree.filter((c) => !OWN_PAGE_CLASSES.includes(c.dictName)) : tree
}

/**
 * A platform row taken over as a new service's form: every field but the row's id, the insurance
 * name preset from the row's name, the row's unit as both price units, and the classes of the first
 * finance class (in tree order) holding a project class of the row's projectType name. Without one
 * the examination and laboratory editors keep their fixed finance class and the project class stays
 * empty.
 */
export function takeOverRow(row: PlatformRow, tree: ServiceClass[], page: CataloguePage): MedicalServiceItem {
  const { id: _id, ...fields } = row
  let financeType = fixedFinanceClass(tree, page)?.value ?? ''
  let projectType = ''
  for (const finance of tree) {
    const child = finance.children?.find((c) => c.dictName === row.projectType)
    if (child) {
      financeType = finance.value
      projectType = child.value
      break
    }
  }
  return {
    ...fields,
    chsName: row.projectName,
    priceUnit: row.unit,
    costPriceUnit: row.unit,
    financeType,
    projectType,
  }
}

const unset = (v: unknown) => v === undefined || v === null || v === '' || Number(v) === 0

/** The hint under the institution's level price when that price is empty or zero. */
export function levelPriceHint(
  form: Partial<MedicalServiceItem>,
  level: InstitutionLevel | undefined,
): string | undefined {
  if (!level || !unset(form[LEVEL_FIELDS[level]])) return undefined
  const name = LEVEL_NAMES[level]
  return `本机构为${name}机构，${name}价格未设置，将按单价收费`
}

/** The check of the institution's level price only: a set value is a number not below 0. */
export function levelPriceError(
  form: Partial<MedicalServiceItem>,
  level: InstitutionLevel | undefined,
): string | undefined {
  if (!level) return undefined
  const value = form[LEVEL_FIELDS[level]]
  if (value === undefined || value === null || value === '') return undefined
  const d = parseDecimal(value)
  return d && d.units >= 0n ? undefined : `${LEVEL_NAMES[level]}价格格式非法`
}

/** A combination's items with the handed rows appended, each projectCode once. */
export function appendItems(items: MedicalServiceItem[], rows: MedicalServiceItem[]): MedicalServiceItem[] {
  const out = [...items]
  for (const row of rows) if (!out.some((i) => i.projectCode === row.projectCode)) out.push(row)
  return out
}

const amountOf = (v: unknown) => parseDecimal(v) ?? 0

/**
 * A combination's price and cost price: the exact sums of its items' values (a missing one 0); one
 * item gives its own values, none empties both.
 */
export function combinationSums(
  items: MedicalServiceItem[],
): Pick<MedicalServiceItem, 'price' | 'costPrice'> {
  if (items.length === 0) return { price: '', costPrice: '' }
  if (items.length === 1) return { price: items[0]!.price ?? '', costPrice: items[0]!.costPrice ?? '' }
  return {
    price: toPlainText(sum(items.map((i) => amountOf(i.price)))),
    costPrice: toPlainText(sum(items.map((i) => amountOf(i.costPrice)))),
  }
}

/** The one row a single-choice table keeps of its selection: the last one checked. */
export const lastChecked = <T>(selection: T[]): T | undefined => selection[selection.length - 1]

/** A list page's filters; `category` only on the laboratory page (its radio). */
export interface CatalogueFilters {
  condition: string
  projectOwnership: string
  status: number | ''
  category?: MedicalServiceCategory
}

export const emptyFilters = (page: CataloguePage): CatalogueFilters => ({
  condition: '',
  projectOwnership: '',
  status: '',
  ...(page === 'inspect' ? { category: 2 as const } : {}),
})

const PAGE_CATEGORY: Record<CataloguePage, MedicalServiceCategory> = { check: 1, inspect: 2, other: 4 }

/** The query of one load: the filters, the page and the category (1 or 4, or the radio's value). */
export function listQuery(
  page: CataloguePage,
  filters: CatalogueFilters,
  paging: { currentPage: number; pageSize: number },
): Record<string, unknown> {
  return {
    ...filters,
    pageNum: paging.currentPage,
    pageSize: paging.pageSize,
    category: page === 'inspect' ? (filters.category ?? 2) : PAGE_CATEGORY[page],
  }
}

/** The category an editor saves: the examination, laboratory single item or other editor's. */
export const categoryOf = (page: CataloguePage): MedicalServiceCategory => PAGE_CATEGORY[page]
