// The cashier's open bill: loading it, its groups and ticked lines, the amounts, the desk lines and
// their stock check, the charge (挂单, payment or the insurance hand-off), closing, repayment and
// the deletion of desk lines. The page and its panels only show this state and call these actions.
import { toText } from '@/shell/utils/format'
import { computed, reactive, ref, shallowRef, watch } from 'vue'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { answered, toast } from '@/shell/utils/feedback'
import { getSessionItem, SessionKey } from '@/shell/session'
import {
  closeCharge,
  deleteChargeProject,
  getChargeInfo,
  payCharge,
  repayCharge,
  saveCharge,
  type SavedCharge,
} from '@/front-desk/api/charge'
import { PaymentType } from '@/front-desk/constants/charge'
import { formatAmount, parseDecimal } from '@/shell/utils/money'
import {
  enteredDiscount,
  exceeds,
  lineAmount,
  lineKey,
  payableAmount,
  reductionFits,
  tickedTotal,
} from '@/front-desk/utils/chargeAmounts'
import {
  feeLines,
  normalizeGroups,
  startTicked,
  tickedGroups,
  uninsuredLine,
  type FeeLine,
} from '@/front-desk/utils/chargeBill'
import {
  dropCodesBeyond,
  placeDeskLine,
  setQuantity,
  stockShortage,
  traceCodeHeld,
} from '@/front-desk/utils/deskLines'
import type { ChargeBill, ChargeGroup, ChargeItem, ChargeMedicalRecord } from '@/front-desk/types'
import type { Id } from '@/shell/types'

export interface InsuranceHandOff {
  type: number
  data: Record<string, unknown> & { children: FeeLine[] }
}

const statusIn = (status: number, ...set: number[]) => set.includes(status)

/** The institution's medicalType when it is a number, else 2 (a drugstore). */
function institutionType(): number {
  const shop = getSessionItem<{ medicalType?: unknown }>(SessionKey.MERCHANT_SHOPS)
  const n = Number(shop && typeof shop === 'object' ? shop.medicalType : undefined)
  return shop && typeof shop === 'object' && shop.medicalType !== '' && Number.isFinite(n) ? n : 2
}

export function useChargeBill(hooks: { reloadList: () => unknown }) {
  const billId = ref<Id>('')
  const code = ref('')
  const status = ref(-1)
  const bill = shallowRef<ChargeBill | null>(null)
  const groups = ref<ChargeGroup[]>([])
  const ticked = ref<string[]>([])
  const tickedSet = computed(() => new Set(ticked.value))
  const checkout = reactive({
    paymentType: 1,
    paymentPrice: '' as string | number,
    discount: '',
    discountPrice: '',
  })
  const prepaid = ref('')
  const repayment = reactive({ paymentType: 1, paymentPrice: '', repaymentPrice: '' as string | number })
  const dispense = ref(false)
  const busy = ref(false)
  const paidDialog = ref(false)
  const insurance = ref<InsuranceHandOff | null>(null)

  const patient = computed(() => {
    const b = bill.value
    if (!b?.registration) return null
    return { ...b.registration, outpatientCode: b.outpatientCode, clinicTime: b.clinicTime }
  })
  const record = computed<ChargeMedicalRecord | null>(() => bill.value?.medicalRecord ?? null)
  // 合计 starts at the bill's own total when a bill loads and follows the ticked lines' amounts from
  // the first change of a line or a tick on.
  const loadedTotal = ref<string | null>(null)
  const total = computed(() => loadedTotal.value ?? tickedTotal(groups.value, tickedSet.value))
  const payable = computed(() => payableAmount(total.value, checkout.discount, checkout.discountPrice))
  /** Lines may be edited: no bill yet (a desk sale), or one waiting for payment. */
  const editable = computed(() => !statusIn(status.value, 2, 3, 4, 5))
  const searchShown = computed(() => !statusIn(status.value, 2, 3, 4, 5, 6))
  const tickable = computed(() => !statusIn(status.value, 2, 3, 4, 5, 6))
  const amountsEditable = computed(() => status.value === 1 || status.value === -1)

  // Every line amount follows its quantity, price and dose count at once, so that what a click
  // sends or totals is never a render behind the line.
  watch(
    groups,
    (list) => {
      for (const g of list)
        for (const l of g.projectList) {
          const amount = lineAmount(l, g)
          if (l.countPrice !== amount) l.countPrice = amount
        }
    },
    { deep: true, immediate: true, flush: 'sync' },
  )
  watch([groups, ticked], () => (loadedTotal.value = null), { deep: true, flush: 'sync' })
  // A discount changed after the reduction may leave the reduction above what is left to pay.
  watch([total, () => checkout.discount], () => {
    if (!reductionFits(total.value, checkout.discount, checkout.discountPrice)) checkout.discountPrice = ''
  })

  function forget() {
    billId.value = ''
    code.value = ''
    status.value = -1
    bill.value = null
    groups.value = []
    ticked.value = []
    loadedTotal.value = null
    Object.assign(checkout, { paymentType: 1, paymentPrice: '', discount: '', discountPrice: '' })
    Object.assign(repayment, { paymentType: 1, paymentPrice: '', repaymentPrice: '' })
    prepaid.value = ''
  }

  async function load(id: Id = billId.value): Promise<boolean> {
    if (id === '' || id === null || id === undefined) return false
    const res = await getChargeInfo({ id })
    if (!answered(res, '获取收费信息失败') || !res.result) return false
    const b = res.result
    bill.value = b
    billId.value = b.id
    code.value = b.code ?? ''
    status.value = Number(b.status)
    groups.value = normalizeGroups(b.chargeGroups)
    ticked.value = startTicked(groups.value)
    const billTotal = parseDecimal(b.totalPrice)
    loadedTotal.value = billTotal ? formatAmount(billTotal) : null
    const discount =
      b.discount === undefined || b.discount === null || Number(b.discount) === 0 ? '' : String(b.discount)
    Object.assign(checkout, {
      paymentPrice: b.paymentPrice ?? '',
      discount,
      discountPrice: toText(b.discountPrice),
      paymentType: Number(b.paymentType) || PaymentType.CASH,
    })
    repayment.repaymentPrice = b.repaymentPrice ?? ''
    prepaid.value = ''
    return true
  }

  const reloadAll = async () => {
    await Promise.all([hooks.reloadList(), load()])
  }

  // ---- amounts ----

  function enterDiscount() {
    checkout.discount = enteredDiscount(checkout.discount)
  }
  function enterReduction() {
    if (reductionFits(total.value, checkout.discount, checkout.discountPrice)) return
    toast.warning('优惠金额须大于等于0且小于合计金额')
    checkout.discountPrice = ''
  }

  // ---- desk lines ----

  /** Adds a search row as a desk line; false when its trace code is already on the bill. */
  function addRow(line: ChargeItem): boolean {
    const code0 = line.traceCodeList?.[0]?.traceCode
    if (code0 && traceCodeHeld(groups.value, line.inventoryId, code0)) {
      toast.warning('该追溯码已存在')
      return false
    }
    const placed = placeDeskLine(groups.value, line, billId.value)
    if (placed.kind === 'added' && !ticked.value.includes(lineKey(placed.line)))
      ticked.value = [...ticked.value, lineKey(placed.line)]
    return true
  }

  /**
   * A quantity reset to 1 (with one dose) holds one trace code: the codes scanned beyond it would
   * make the save refused, so they leave the line and the cashier is told which.
   */
  function dropExtraCodes(line: ChargeItem, units: number) {
    const dropped = dropCodesBeyond(line, units)
    if (dropped.length > 0) toast.warning(`数量已重置，已移除多余的追溯码：${dropped.join('、')}`)
  }

  /** The stock check after the quantity of `line` changed: a shortage resets that quantity to 1. */
  function checkQuantity(group: ChargeGroup, line: ChargeItem) {
    const short = stockShortage(line, group)
    if (!short) return
    toast.error(short)
    setQuantity(line, 1)
    dropExtraCodes(line, 1)
  }

  /** The stock check after a dose count changed: a shortage resets the dose count to 1. */
  function checkDoses(group: ChargeGroup) {
    const n = Number(group.usageInfo?.doseCount)
    group.usageInfo = { ...group.usageInfo, doseCount: n >= 1 ? Math.floor(n) : 1 }
    for (const line of group.projectList) {
      const short = stockShortage(line, group)
      if (!short) continue
      toast.error(short)
      group.usageInfo = { ...group.usageInfo, doseCount: 1 }
      for (const l of group.projectList) dropExtraCodes(l, Math.ceil(Number(l.num) || 1))
      return
    }
  }

  async function removeLine(group: ChargeGroup, line: ChargeItem) {
    if (line.id !== undefined && line.id !== '') {
      const res = await deleteChargeProject({ id: line.id })
      if (!answered(res, '删除失败')) return
    }
    const key = lineKey(line)
    group.projectList = group.projectList.filter((l) => l !== line)
    if (group.projectList.length === 0) groups.value = groups.value.filter((g) => g !== group)
    ticked.value = ticked.value.filter((k) => k !== key)
  }

  // ---- charging ----

  function handOff(saved: SavedCharge, sent: ChargeGroup[], lines: FeeLine[]) {
    insurance.value = {
      type: institutionType(),
      data: {
        ...checkout,
        id: billId.value,
        chargeId: billId.value,
        code: code.value,
        ipt_otp_no: code.value,
        orderPrice: total.value,
        createdAt: saved.createdAt,
        paymentPrice: saved.paymentPrice,
        chargeGroups: sent,
        children: lines,
      },
    }
  }

  /**
   * "save" (挂单) or "submit" followed by the payment of `paymentType`; answers whether the save
   * went through. `gate` false skips the click gate (the leave guard's park).
   */
  async function charge(
    flag: 'save' | 'submit',
    paymentType = checkout.paymentType,
    gate = true,
  ): Promise<boolean> {
    if (busy.value || (gate && !clickThrottle())) return false
    if (ticked.value.length === 0) {
      toast.warning('暂无收费项目')
      return false
    }
    const sent = tickedGroups(groups.value, tickedSet.value)
    const insured = flag === 'submit' && paymentType === PaymentType.INSURANCE
    // An uninsured line is named before the bill is submitted: a submitted bill is locked for
    // editing, and the insurance dialog could not take it anyway.
    const rxno = record.value?.code || billId.value
    if (insured) {
      const missing = uninsuredLine(feeLines(sent, billId.value, rxno))
      if (missing) {
        toast.warning(`项目【${missing.projectName ?? ''}】不支持医保，请选择其他支付方式`)
        return false
      }
    }
    busy.value = true
    try {
      const res = await saveCharge({
        operateFlag: flag,
        id: billId.value,
        chargeGroups: sent,
        ...(flag === 'submit' ? { paymentType } : {}),
      })
      if (!answered(res, '操作失败')) return false
      const saved = res.result ?? ({ id: billId.value } as SavedCharge)
      if (saved.id !== undefined && saved.id !== '') billId.value = saved.id
      if (saved.code) code.value = saved.code
      if (flag === 'save') {
        toast.success('挂单成功')
        await reloadAll()
        return true
      }
      checkout.paymentType = paymentType
      if (insured) {
        handOff(saved, sent, feeLines(sent, billId.value, record.value?.code || billId.value))
        return true
      }
      const paid = await payCharge({
        paymentType,
        discount: checkout.discount,
        discountPrice: checkout.discountPrice,
        chargeId: billId.value,
        paymentPrice: payable.value,
        isDispense: dispense.value,
      })
      if (answered(paid, '支付失败')) paidDialog.value = true
      await reloadAll()
      return true
    } finally {
      busy.value = false
    }
  }

  async function close() {
    const res = await closeCharge(billId.value)
    if (!answered(res, '操作失败')) return
    toast.success('关闭成功')
    await reloadAll()
  }

  async function repay() {
    if (!clickThrottle()) return
    if (exceeds(repayment.paymentPrice, repayment.repaymentPrice)) {
      toast.warning('还款金额不能大于待还金额')
      return
    }
    const res = await repayCharge({
      paymentPrice: repayment.paymentPrice,
      paymentType: repayment.paymentType,
      chargeId: billId.value,
    })
    if (!answered(res, '操作失败')) return
    toast.success('还款成功')
    repayment.paymentPrice = ''
    await reloadAll()
  }

  const setTicked = (keys: string[]) => (ticked.value = keys)
  const setPrepaid = (amount: string) => (prepaid.value = amount)
  const setDispense = (on: boolean) => (dispense.value = on)

  return {
    billId,
    code,
    status,
    bill,
    groups,
    ticked,
    patient,
    record,
    total,
    payable,
    checkout,
    prepaid,
    repayment,
    dispense,
    busy,
    paidDialog,
    insurance,
    editable,
    searchShown,
    tickable,
    amountsEditable,
    load,
    forget,
    setTicked,
    setPrepaid,
    setDispense,
    reloadAll,
    enterDiscount,
    enterReduction,
    addRow,
    checkQuantity,
    checkDoses,
    removeLine,
    charge,
    close,
    repay,
  }
}

export type ChargeBillState = ReturnType<typeof useChargeBill>
