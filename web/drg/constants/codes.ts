// The code sets of the DRG screens.
export const ADRG_GROUPS = [
  { label: '外科组', value: '外科组', letters: ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J'] },
  { label: '非手术组', value: '非手术室操作组', letters: ['K', 'L', 'M', 'N', 'P', 'Q'] },
  { label: '内科组', value: '内科组', letters: ['R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'] },
] as const

export const CHS_TYPES = [
  { label: '职工', value: '310' },
  { label: '居民', value: '390' },
  { label: '其他', value: '999' },
]

export const DISCHARGE_METHODS = [
  { label: '正常出院', value: '1' },
  { label: '死亡', value: '2' },
  { label: '其他', value: '3' },
]

export const GENDERS = [
  { label: '未知', value: '0' },
  { label: '男', value: '1' },
  { label: '女', value: '2' },
]

export const OPERATION_CATEGORIES = [
  { label: '主要手术及操作', value: 'main_surgical_operation' },
  { label: '其他手术及操作', value: 'surgical_operation' },
]

export const LOG_TYPES: Record<string, string> = { '1': '分组预测', '2': '保存', '3': '提交', '4': '撤销' }
