// Records of the drug catalogue and of the pharmacies, as the business server sends and keeps them.
import type { Id, InventoryBatch, NumberLike } from '@/shell/types'

/** One drug or consumable of the institution; the editor sends it back whole, with its edits. */
export interface GoodsRecord {
  id?: Id
  projectCode?: string
  type?: string
  typeName?: string
  financeType?: string
  financeTypeName?: string
  projectType?: string
  projectTypeName?: string
  projectName?: string
  productName?: string
  area?: string
  enterprise?: string
  approval?: string
  code?: string
  content?: NumberLike | null
  contentUnit?: string
  defaultDosage?: NumberLike | null
  minConversion?: NumberLike | null
  minUnit?: string
  unit?: string
  maxConversion?: NumberLike | null
  maxUnit?: string
  retailPrice?: NumberLike | null
  /** 1 may be sold by minUnit, 0 not */
  split?: NumberLike
  splitPrice?: NumberLike | null
  approach?: string
  frequency?: string
  prescription?: string
  drugs?: string
  maintenance?: string
  ddValue?: NumberLike | null
  functionType?: string
  directory?: string
  curingCondition?: string
  storageCondition?: string
  /** 0 通用, 1 男, 2 女 */
  gender?: NumberLike
  antibiotic?: NumberLike
  codeTrustSpec?: string
  /** 1 启用, 0 停用 */
  status?: NumberLike
  spec?: string
  chsCode?: string
  chsName?: string
  classAb?: string
  baseCode?: string
  name?: string
  basis?: string
  character?: string
  purpose?: string
  dosage?: string
  taboo?: string
  consideration?: string
  other?: string
  storage?: string
  category?: NumberLike
  updatedAt?: string
  updatedBy?: string
  [field: string]: unknown
}

/** The three class levels that decide a new record's layout. */
/** What opens the drug record editor: {id} edits that record; a type triple (with an optional preset) creates one. */
export interface EditorData {
  id?: Id
  type?: string
  financeType?: string
  projectType?: string
  preset?: GoodsRecord
}

export interface GoodsClassChoice {
  type: string
  financeType: string
  projectType: string
}

/** 1 西药房, 2 中药房 */
export type PharmacyCategory = 1 | 2

export interface Pharmacy {
  id?: Id
  pharmacyCode?: string
  pharmacyName?: string
  merchantStoreId?: Id
  merchantStoreName?: string
  category?: NumberLike
  categoryName?: string
  /** finance-class values; a list in the form, joined by "," when sent */
  businessScope?: string | string[]
  businessScopeNames?: string[]
  managerContact?: string
  managerContactPhone?: string
  address?: string
  remarks?: string
  createdAt?: string
  updatedAt?: string
  [field: string]: unknown
}

export interface Warehouse {
  id?: Id
  warehouseCode?: string
  warehouseName?: string
  merchantStoreId?: Id
  merchantStoreName?: string
  warehouseType?: string
  warehouseTypeName?: string
  managerContact?: string
  managerContactPhone?: string
  area?: string
  address?: string
  remarks?: string
  createdAt?: string
  updatedAt?: string
  [field: string]: unknown
}

/** One drug of the store with its batches. */
export interface DrugControlRow {
  projectId?: Id
  projectCode?: string
  projectName?: string
  spec?: string
  bookNumStr?: string
  approval?: string
  inventoryWaringStr?: string
  unit?: string
  minUnit?: string
  maxUnit?: string
  childrenList?: InventoryBatch[]
  [field: string]: unknown
}

/** A row of the drug catalogue search (the editor's catalogue pick). */
export interface DrugCatalogueRow {
  [field: string]: unknown
}

/** The drug library's entry for a barcode. */
export interface DrugLibraryEntry {
  [field: string]: unknown
}

/** A node of the three-level class tree: type, finance class, project class. */
export interface ProjectClassNode {
  id?: Id
  value: string | number
  dictName: string
  typeCode?: string
  children?: ProjectClassNode[]
}

/** projectType values of herbal pieces and formula granules. */
export const ChineseMedicineTypes = [
  'CHINESE_MEDICINE_DECOCTION_PIECES',
  'TRADITIONAL_CHINESE_MEDICINE_FORMULA',
] as const

/** projectType values that carry the prescription, controlled and antibacterial classes. */
export const WesternMedicineTypes = ['WESTERN_MEDICINE', 'CHINESE_PATENT_MEDICINE'] as const
