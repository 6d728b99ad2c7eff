// The five service blocks of the doctor station are one family; this table is all that tells them
// apart: the block kind the order search is asked for, the one extra column and the pricing rule.

export type ServiceBlockKind = 'check' | 'inspect' | 'treat' | 'operate' | 'other'

/**
 * How a line is priced: 'price' always by the catalogue price; 'separate' by the separate retail
 * price when the line is sold by a separate unit and counted in that unit, else by the price.
 */
export type ServicePricing = 'price' | 'separate'

/** The extra column: 部位 (body parts, examinations), 标本 (sample type, tests) or none. */
export type ServiceExtraColumn = 'parts' | 'sampleType' | null

export interface ServiceBlockSpec {
  kind: ServiceBlockKind
  /** The component name the page and the prints know the block by. */
  component: string
  title: string
  /** The search kind of searchMedicalService: "1" to "5", not the catalogue's category. */
  category: '1' | '2' | '3' | '4' | '5'
  extra: ServiceExtraColumn
  pricing: ServicePricing
  /** The visit's list of blocks of this kind (OutpatientVisit.medicalService). */
  visitList: 'checkItemList' | 'inspectItemList' | 'treatItemList' | 'operateItemList' | 'otherItemList'
}

export const SERVICE_BLOCKS: Readonly<Record<ServiceBlockKind, ServiceBlockSpec>> = {
  check: {
    kind: 'check',
    component: 'CheckMs',
    title: '检查',
    category: '1',
    extra: 'parts',
    pricing: 'price',
    visitList: 'checkItemList',
  },
  inspect: {
    kind: 'inspect',
    component: 'InspectMs',
    title: '检验',
    category: '2',
    extra: 'sampleType',
    pricing: 'separate',
    visitList: 'inspectItemList',
  },
  treat: {
    kind: 'treat',
    component: 'TreatMs',
    title: '治疗',
    category: '3',
    extra: null,
    pricing: 'separate',
    visitList: 'treatItemList',
  },
  operate: {
    kind: 'operate',
    component: 'OperateMs',
    title: '手术',
    category: '4',
    extra: null,
    pricing: 'separate',
    visitList: 'operateItemList',
  },
  other: {
    kind: 'other',
    component: 'OtherMs',
    title: '其他',
    category: '5',
    extra: null,
    pricing: 'separate',
    visitList: 'otherItemList',
  },
}

/** The kinds in the order of the page's buttons. */
export const SERVICE_BLOCK_KINDS: readonly ServiceBlockKind[] = [
  'check',
  'inspect',
  'treat',
  'operate',
  'other',
]

export const SERVICE_SEARCH_PLACEHOLDER = '请搜索项目名称/项目编码/拼音简码'

/** The lines of the service description shown on hovering a name ("医疗服务说明"). */
export const SERVICE_DESCRIPTION_FIELDS: readonly { label: string; field: string }[] = [
  { label: '项目编码：', field: 'projectCode' },
  { label: '国家编码：', field: 'countryCode' },
  { label: '医保名称：', field: 'chsName' },
  { label: '医保限价：', field: 'chsPriceLimit' },
  { label: '医保支付：', field: 'chsPay' },
  { label: '服务类别：', field: 'serverType' },
  { label: '项目内容：', field: 'projectContent' },
  { label: '除外内容：', field: 'exceptContent' },
  { label: '说明：', field: 'note' },
]
