// Code sets of the cashier's bills.

/** Bill status (ChargeStatus) with the list's label and colour; 8 has no label of its own. */
export const ChargeStatus = {
  RETURNED: 0,
  AWAITING: 1,
  CHARGING: 2,
  CHARGED: 3,
  REFUNDED: 4,
  ON_ACCOUNT: 5,
  ON_ACCOUNT_OPEN: 6,
  REPAID: 7,
  REFUND_REQUESTED: 8,
} as const

export const chargeStatusLabels: Record<string, { label: string; color?: string }> = {
  '0': { label: '已退', color: '#c45656' },
  '1': { label: '待收费' },
  '2': { label: '收费中', color: '#E6A23C' },
  '3': { label: '已收费', color: '#529b2e' },
  '4': { label: '已退费', color: '#c45656' },
  '5': { label: '记账' },
  '6': { label: '记账', color: '#c45656' },
  '7': { label: '已还', color: '#529b2e' },
}

/** Group types (ChargeGroupType): 0-4 come from the doctor, 5-7 are added at the desk. */
export const ChargeGroupType = {
  SERVICE: 0,
  WEST: 1,
  INFUSION: 2,
  CHINESE: 3,
  EXTERNAL: 4,
  DESK_HERB: 5,
  DESK_DRUG: 6,
  DESK_SERVICE: 7,
} as const

/** Line project type (LineProjectType). */
export const LineProjectType = { GOODS: 1, SERVICE: 2 } as const

/** Line status tags (ChargeLineStatus); 1, 2 and 8 show none. */
export const chargeLineStatusTags: Record<string, string> = {
  '0': '已退单',
  '3': '已收费',
  '4': '已退费',
  '5': '已关闭',
}

/** The checkout buttons (paymentMethodOptions), in this order. */
export const PaymentType = { CASH: 1, ACCOUNT: 2, UNIONPAY: 3, WECHAT: 4, ALIPAY: 5, INSURANCE: 6 } as const

export const paymentMethodOptions: { value: number; label: string }[] = [
  { value: 1, label: '现金' },
  { value: 2, label: '记账' },
  { value: 3, label: '银联' },
  { value: 4, label: '微信' },
  { value: 5, label: '支付宝' },
  { value: 6, label: '医保' },
]

/** The desk search modes. */
export const SearchMode = { GOODS: '1', SERVICE: '2' } as const
export type SearchMode = (typeof SearchMode)[keyof typeof SearchMode]

/** Classes of the catalogue that the desk sells as Chinese herbs (type 5). */
export const HERB_CATEGORIES = ['CHINESE_MEDICINE_DECOCTION_PIECES', 'TRADITIONAL_CHINESE_MEDICINE_FORMULA']
