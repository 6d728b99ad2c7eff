// The member recharge screens have no server interface yet: they show these fixed samples so the
// desk can see the layout. Nothing here is a real member or payment.

export interface RechargeRecord {
  id: number
  code: string
  name: string
  mobile: string
  rechargeAmount: number
  paymentAmount: number
  /** 0 待审核, 1 审核通过, 2 审核拒绝 */
  status: number
  paymentType: string
  paymentNo: string
  createTime: string
  auditTime: string
  auditRemark: string
}

/** What the audit dialog hands back: 1 审核通过 or 2 审核拒绝, with the reason of a refusal. */
export interface AuditResult {
  id: number | undefined
  auditResult: number
  auditRemark: string
}

export const sampleMember = {
  name: '示例会员',
  gender: '女',
  birthday: '1990-01-01',
  age: '35岁',
  mobile: '13800000000',
  idCard: '110101199001010000',
  patientCode: 'HY000001',
  nation: '汉族',
}

export const sampleBalance = { available: '1200.00', arrears: '35.50' }

export const sampleRechargeRecords = (): RechargeRecord[] => [
  {
    id: 1,
    code: 'CZ202612150001',
    name: '示例会员',
    mobile: '13800000000',
    rechargeAmount: 500,
    paymentAmount: 500,
    status: 0,
    paymentType: 'wechat',
    paymentNo: 'WX202612150001',
    createTime: '2026-12-15 09:30:00',
    auditTime: '',
    auditRemark: '',
  },
  {
    id: 2,
    code: 'CZ202612140002',
    name: '示例会员二',
    mobile: '13900000000',
    rechargeAmount: 1000,
    paymentAmount: 980,
    status: 1,
    paymentType: 'cashPay',
    paymentNo: '',
    createTime: '2026-12-14 15:12:00',
    auditTime: '2026-12-14 16:00:00',
    auditRemark: '',
  },
]

export const rechargeStatus: Record<string, { label: string; color: string }> = {
  '0': { label: '待审核', color: '#E6A23C' },
  '1': { label: '审核通过', color: '#67C23A' },
  '2': { label: '审核拒绝', color: '#F56C6C' },
}

export const paymentTypeLabels: Record<string, string> = {
  wechat: '微信支付',
  aliPay: '支付宝支付',
  cashPay: '现金',
  unionPay: '银联',
}

export const statusOf = (status: unknown) => rechargeStatus[String(status)] ?? { label: '--', color: '' }
export const paymentTypeOf = (type: unknown) => paymentTypeLabels[String(type)] ?? '--'
