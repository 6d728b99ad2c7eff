// Insurance code sets shared by the dialogs and other areas; each entry is {value, label}.

export interface CodeEntry<V = string | number> {
  value: V
  label: string
}

export const MdtrtCertType = {
  CERTIFICATE: { value: '01', label: '医保电子凭证' },
  IDCARD: { value: '02', label: '居民身份证' },
  SSE_CARD: { value: '03', label: '社会保障卡' },
} as const

/** 定点机构类型; also the institution's medicalType. */
export const FixmedinsType = {
  DDYLJG: { value: 1, label: '定点医疗机构' },
  DDLSYD: { value: 2, label: '定点零售药店' },
  GSDDKFJG: { value: 3, label: '工伤定点康复机构' },
  FZQJPZJG: { value: 4, label: '辅助器具配置机构' },
  JHSYFWJG: { value: 5, label: '计划生育服务机构' },
} as const

/** The same texts by number, for the institution dialog. */
export const fixmedinsTypeLabels: Record<number, string> = {
  1: '定点医疗机构',
  2: '定点零售药店',
  3: '工伤定点康复机构',
  4: '辅助器具配置机构',
  5: '计划生育服务机构',
}

export const ChronicMedType = {
  MED_TYPE_14: { value: '14', label: '门诊慢特病' },
  MED_TYPE_9929: { value: '9929', label: '药店购慢特病药' },
} as const

export const DiseaseKind = {
  OPSP_DISE: { value: 1, label: '门诊特慢病种' },
  BY_DISE: { value: 2, label: '普通病种' },
} as const

export const chsGenderLabels: Record<string, string> = {
  '0': '未知',
  '1': '男',
  '2': '女',
  '9': '未说明性别',
}

/** Insurance diagnosis category (diag_type) → picker type of the diagnosis dialog. */
export const diagTypePickerMap: Record<string, number> = { '1': 2, '2': 4, '3': 3, '4': 1 }

export const SettlementPrintKind = { YD: 1, ZS: 2 } as const

export const acctUsedFlagOptions: CodeEntry<string>[] = [
  { value: '0', label: '不使用' },
  { value: '1', label: '使用' },
]

/** Settlement type of sold or returned drug lines. */
export const MdtrtSetlType = { YB: '1' } as const
