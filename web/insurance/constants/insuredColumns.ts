// The columns of the insured-person dialog's tables; `dict` names the insurance dictionary whose
// label a column shows.

export interface InsuredColumn {
  label: string
  prop: string
  dict?: string
  format?: (value: unknown) => string
}

const col = (label: string, prop: string, dict?: string): InsuredColumn => ({ label, prop, dict })

export const insuranceColumns: InsuredColumn[] = [
  col('险种类型', 'insutype', 'INSUTYPE'),
  col('人员类别', 'psn_type', 'PSN_TYPE'),
  { label: '公务员标志', prop: 'cvlserv_flag', format: (v) => (String(v) === '0' ? '否' : '是') },
  col('参保地医保区划', 'insuplc_admdvs'),
  col('单位名称', 'emp_name'),
  col('余额', 'balc'),
]

export const identityColumns: InsuredColumn[] = [
  col('人员身份类别', 'psn_idet_type', 'PSN_IDET_TYPE'),
  col('人员类别等级', 'psn_type_lv', 'PSN_TYPE_LV'),
  col('备注', 'memo'),
  col('开始时间', 'begntime'),
  col('结束时间', 'endtime'),
]

export const priorityColumns: InsuredColumn[] = [
  col('人员编号', 'psn_no'),
  col('待遇检查类型', 'trt_chk_type', 'TRT_CHK_TYPE'),
  col('基金支付类型', 'fund_pay_type', 'FUND_PAY_TYPE'),
  col('基金款项待遇享受标志', 'trt_enjymnt_flag', 'TRT_ENJYMNT_FLAG'),
  col('开始日期', 'begndate'),
  col('结束日期', 'enddate'),
  col('待遇检查结果', 'trt_chk_rslt'),
]

export const fixMedInColumns: InsuredColumn[] = [
  col('人员编号', 'psn_no'),
  col('险种类型', 'insutype', 'INSUTYPE'),
  col('定点医药机构编号', 'fixmedins_code'),
  col('定点医药机构名称', 'fixmedins_name'),
  col('定点排序号', 'fix_srt_no'),
  col('开始日期', 'begndate'),
  col('结束日期', 'enddate'),
  col('备注', 'memo'),
]

export const opspRegColumns: InsuredColumn[] = [
  col('门慢门特病种代码', 'opsp_dise_code'),
  col('门慢门特病种名称', 'opsp_dise_name'),
  col('开始日期', 'begndate'),
  col('结束日期', 'enddate'),
]
