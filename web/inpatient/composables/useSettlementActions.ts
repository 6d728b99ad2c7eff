// The buttons beside the settlement frame's fee tabs and the dialogs they open. The footer tab (the
// settlement state the list shows) decides the buttons; every action needs a chosen patient. 封账
// first compares the stay's estimate with what it used, to the fen, from the server's figures; the
// four moves are the server's state machine, and the success text shows only on its 200 answer,
// otherwise its message with the dialog left open as it was. 打印 stays disabled until a print
// layout exists.
import { computed, ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import moment from 'moment'
import { ElMessage } from 'element-plus'
import { compare, round } from '@/shell/utils/money'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import {
  getSettlementInfo,
  moveSettlement,
  type SettlementInfo,
  type SettlementMode,
} from '@/inpatient/api/settlement'
import type { StayRow } from '@/shell/types'

export interface ActionButton {
  key: string
  label: string
  icon: string
  type: 'primary' | 'warning' | 'success' | 'danger' | 'info'
  disabled?: boolean
}

export const ACTION_BUTTONS: Record<string, ActionButton> = {
  billing: { key: 'billing', label: '记账', icon: 'Tickets', type: 'primary' },
  close: { key: 'close', label: '封账', icon: 'Lock', type: 'primary' },
  unseal: { key: 'unseal', label: '解封', icon: 'Unlock', type: 'warning' },
  settle: { key: 'settle', label: '结算', icon: 'Wallet', type: 'success' },
  recall: { key: 'recall', label: '召回', icon: 'RefreshLeft', type: 'danger' },
  refund: { key: 'refund', label: '退补', icon: 'RefreshRight', type: 'danger' },
  print: { key: 'print', label: '打印', icon: 'Printer', type: 'info', disabled: true },
}

export const SETTLEMENT_MODES: Record<SettlementMode, { title: string; submit: string; success: string }> = {
  close: { title: '封账出院申请', submit: '封账出院', success: '封账成功' },
  unseal: { title: '封账召回申请', submit: '封账召回', success: '解封成功' },
  settle: { title: '出院结算', submit: '确认结算', success: '结算成功' },
  recall: { title: '出院召回', submit: '确认召回', success: '召回成功' },
}

/** The keys of the footer tab's buttons; an empty status counts as 1. */
export function buttonKeys(footerTab: unknown, activeTab: string): string[] {
  const tab = footerTab === '' || footerTab === null || footerTab === undefined ? 1 : Number(footerTab)
  const keys =
    tab === 2
      ? ['unseal', 'settle']
      : tab === 3
        ? ['recall']
        : ['billing', 'close', ...(activeTab === 'byDate' ? ['refund'] : [])]
  return [...keys, 'print']
}

/** Estimate and used amount agree to the fen. */
export const sameToTheFen = (a: unknown, b: unknown) =>
  compare(round(Number(a) || 0, 2), round(Number(b) || 0, 2)) === 0

export interface SettlementForm {
  dischargeTime: string
  applyTime: string
  settlementType: string
  payType: string
  [field: string]: unknown
}

/** The dialog's form as the page starts it; it lives while the page lives. */
export function startSettlementForm(): SettlementForm {
  const form: SettlementForm = {
    dischargeTime: '',
    applyTime: '',
    dischargeDept: '-',
    dischargeWard: '-',
    doctor: '-',
    medicalRecordNo: '-',
    paymentMethod: '-',
    dischargeApply: '-',
    hospitalDays: 0,
    settlementType: '正常出院',
    payType: '07',
    invoiceNo: '-',
    discountRemark: '-',
    preAdmissionCheck: '-',
  }
  for (const k of AMOUNT_FIELDS) form[k] = '0.00'
  return form
}

const AMOUNT_FIELDS = [
  'billedAmount',
  'mainOrderAmount',
  'subOrderAmount',
  'prepayTotal',
  'usedAmount',
  'discountAmount',
  'insuranceAmount',
  'selfPayAmount',
  'supplementAmount',
  'refundAmount',
] as const

export interface SettlementActionsSetup {
  patientDetail: MaybeRefOrGetter<StayRow | null>
  activeTab: MaybeRefOrGetter<string>
  footerTab: MaybeRefOrGetter<unknown>
  /** after a move or a billing the server accepted */
  onChanged?: () => void
}

const now = () => moment().format('YYYY-MM-DD HH:mm:ss')

export function useSettlementActions(setup: SettlementActionsSetup) {
  const patientDetail = computed(() => toValue(setup.patientDetail))
  const activeTab = computed(() => toValue(setup.activeTab))
  const actionButtons = computed(() =>
    buttonKeys(toValue(setup.footerTab), activeTab.value).map((k) => ACTION_BUTTONS[k]),
  )
  const dialogVisible = ref(false)
  const dialogLoading = ref(false)
  const dialogMode = ref<SettlementMode>('close')
  const billingVisible = ref(false)
  const amounts = shallowRef<Partial<SettlementInfo>>({})
  /** the admission the open dialog shows and submits for */
  const dialogAdmission = ref<string | number | null>(null)

  const admissionId = () => {
    const d = patientDetail.value
    return d ? (d.admissionId ?? d.id) : undefined
  }

  const sameAdmission = (a: unknown, b: unknown) => String(a ?? '') === String(b ?? '')
  // The dialog shows one admission: choosing another patient closes it.
  watch(
    () => String(admissionId() ?? ''),
    (id) => {
      if (dialogVisible.value && !sameAdmission(id, dialogAdmission.value)) dialogVisible.value = false
    },
  )

  /** The chosen stay's figures; 'stale' when another patient was chosen while they were asked. */
  async function readAmounts(): Promise<SettlementInfo | null | 'stale'> {
    const id = admissionId()
    if (id === undefined || id === null || id === '') return null
    try {
      const res = await getSettlementInfo(id as string | number)
      if (!sameAdmission(admissionId(), id)) return 'stale'
      return succeeded(res) && res.result
        ? { ...res.result, admissionId: res.result.admissionId ?? id }
        : null
    } catch (err) {
      if (!sameAdmission(admissionId(), id)) return 'stale'
      logRequestError('获取费用信息失败', err)
      return null
    }
  }

  function open(mode: SettlementMode, info: SettlementInfo, form: SettlementForm) {
    amounts.value = info
    dialogAdmission.value = info.admissionId as string | number
    // A figure the answer lacks keeps the dialog's start value.
    for (const k of AMOUNT_FIELDS) form[k] = info[k] ?? '0.00'
    form.hospitalDays = info.hospitalDays ?? 0
    if (mode === 'close' || mode === 'settle') form.dischargeTime = now()
    if (mode !== 'unseal') form.applyTime = now()
    dialogMode.value = mode
    dialogVisible.value = true
  }

  async function handleAction(key: string, form: SettlementForm) {
    if (!patientDetail.value) {
      ElMessage.warning('请先选择患者')
      return
    }
    if (key === 'billing') {
      billingVisible.value = true
      return
    }
    if (key === 'refund') {
      ElMessage.info('功能开发中')
      return
    }
    if (key === 'print') return
    const info = await readAmounts()
    // A late answer for a patient no longer chosen is dropped.
    if (info === 'stale') return
    if (!info) {
      ElMessage.error('获取费用信息失败，请稍后重试')
      return
    }
    if (key === 'close' && !sameToTheFen(info.estimatedAmount, info.usedAmount)) {
      ElMessage.warning('预估费用和已经产生费用不一致，请检查核对费用后再试！')
      return
    }
    open(key as SettlementMode, info, form)
  }

  async function handleDialogSubmit(mode: SettlementMode, form: SettlementForm) {
    const id = dialogAdmission.value
    if (id === undefined || id === null || id === '') return
    dialogLoading.value = true
    try {
      const res = await moveSettlement(mode, {
        admissionId: id as string | number,
        dischargeTime: form.dischargeTime || undefined,
        applyTime: form.applyTime || undefined,
        settlementType: form.settlementType,
        payType: form.payType,
      })
      if (!succeeded(res)) {
        ElMessage.error(res?.message || '操作失败')
        return
      }
      dialogVisible.value = false
      ElMessage.success(SETTLEMENT_MODES[mode].success)
      setup.onChanged?.()
    } catch (err) {
      logRequestError('结算操作失败', err)
      ElMessage.error((err as { message?: string })?.message || '操作失败')
    } finally {
      dialogLoading.value = false
    }
  }

  function handleBillingSubmit() {
    billingVisible.value = false
    setup.onChanged?.()
  }

  return {
    activeTab,
    patientDetail,
    actionButtons,
    dialogVisible,
    dialogLoading,
    dialogMode,
    billingVisible,
    amounts,
    handleAction,
    handleDialogSubmit,
    handleBillingSubmit,
  }
}
