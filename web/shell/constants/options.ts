// Code sets shared by the stock documents, payments and administration screens. An options list is
// [{label, value}]; a labels or colour map is keyed by the value.

export interface Option<V = number | string> {
  label: string
  value: V
}
export interface ColoredOption<V = number | string> extends Option<V> {
  color: string
}

const labelsOf = <V extends string | number>(options: Option<V>[]): Record<V, string> =>
  Object.fromEntries(options.map((o) => [o.value, o.label])) as Record<V, string>

export const aduitStatusList: Option<number>[] = [
  { label: '审核通过', value: 2 },
  { label: '驳回', value: 3 },
]

export const auditStatusFilterOptions: Option<number>[] = [
  { label: '待提交', value: 0 },
  { label: '待审核', value: 1 },
  { label: '审核通过', value: 2 },
  { label: '驳回', value: 3 },
]

export const aduitStatusOptions: Record<number, { label: string; color: string }> = {
  0: { label: '待提交', color: '#409eff' },
  1: { label: '待审核', color: '#121315' },
  2: { label: '审核通过', color: '#529b2e' },
  3: { label: '驳回', color: '#F56C6C' },
}

export const paymentStatusFilterOptions: Option<number>[] = [
  { label: '待付款', value: 0 },
  { label: '部分付款', value: 1 },
  { label: '已付款', value: 2 },
]

export const paymentStatusOptions: Record<number, { label: string; color: string }> = {
  0: { label: '待付款', color: '#F56C6C' },
  1: { label: '部分付款', color: '#409eff' },
  2: { label: '已付款', color: '#529b2e' },
}

export const warehousingStatusFilterOptions: Option<number>[] = [
  { label: '未入库', value: 1 },
  { label: '已入库', value: 2 },
]

export const storeStatusOptions: Record<number, { label: string; color: string }> = {
  0: { label: '未入库', color: '#F56C6C' },
  1: { label: '未入库', color: '#F56C6C' },
  2: { label: '已入库', color: '#529b2e' },
}

export const paymentTypeList: Option<string>[] = [
  { label: '银行卡支付', value: '1' },
  { label: '支付宝支付', value: '2' },
  { label: '微信支付', value: '3' },
  { label: '线下支付', value: '4' },
  { label: '其他', value: '5' },
]

export const paymentOptions: Option<number>[] = paymentTypeList.map((o) => ({
  label: o.label,
  value: Number(o.value),
}))

export const refundPaymentTypeList: Option<number>[] = [
  { label: '现金支付', value: 1 },
  { label: '记账', value: 2 },
]

export const paymentMethodOptions: Option<number>[] = [
  { label: '现金', value: 1 },
  { label: '记账', value: 2 },
  { label: '银联', value: 3 },
  { label: '微信', value: 4 },
  { label: '支付宝', value: 5 },
  { label: '医保', value: 6 },
]

export const doctorTypeOptions: Option<number>[] = [
  { label: '门诊', value: 0 },
  { label: '住院', value: 1 },
]
export const doctorTypeLabels = labelsOf(doctorTypeOptions)

export const staffStatusOptions: Option<number>[] = [
  { label: '在职', value: 1 },
  { label: '离职', value: 0 },
]
export const staffStatusLabels = labelsOf(staffStatusOptions)

export const enableOptions: Option<number>[] = [
  { label: '启用', value: 1 },
  { label: '禁用', value: 0 },
]

export const statusOptions: Option<number>[] = [
  { label: '启用', value: 1 },
  { label: '停用', value: 0 },
]

export const genderOptions: Option<number>[] = [
  { label: '未知', value: 0 },
  { label: '男', value: 1 },
  { label: '女', value: 2 },
]
export const genderLabels = labelsOf(genderOptions)

export const projectOwnershipOptions: Option<string>[] = [
  { label: '共用', value: '1' },
  { label: '门诊', value: '2' },
  { label: '住院', value: '3' },
]
export const projectOwnershipLabels = labelsOf(projectOwnershipOptions)

export const genderLimitOptions: Option<number>[] = [
  { label: '不限', value: 0 },
  { label: '男', value: 1 },
  { label: '女', value: 2 },
]

export const medicalConnectionTypeOptions: Option<string>[] = [
  { label: '本机构', value: '0' },
  { label: '医联体', value: '1' },
  { label: '医共体', value: '2' },
]

export const organizationTypeOptions: Option<number>[] = [
  { label: '诊所', value: 1 },
  { label: '药店', value: 2 },
  { label: '医院', value: 3 },
]
