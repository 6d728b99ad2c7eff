// Code sets of the drug record screens.

export const GENDER_LIMIT_OPTIONS = [
  { label: '通用', value: 0 },
  { label: '男', value: 1 },
  { label: '女', value: 2 },
] as const

export const RECORD_STATUS_OPTIONS = [
  { label: '启用', value: 1 },
  { label: '停用', value: 0 },
] as const

/** The basic-data page's status filter. */
export const ENABLE_FILTER_OPTIONS = [
  { label: '启用', value: 1 },
  { label: '禁用', value: 0 },
] as const

/** Dictionary items as select options: shown by text, keyed by value. */
export const DICT_ITEM_KEYS = { label: 'text', value: 'text', id: 'value' }

/** type value of consumables, whose approval number reads 注册证号. */
export const MATERIAL_TYPE = '材料'
