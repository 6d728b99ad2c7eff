// 通过 and 驳回 of an order waiting for the pharmacist: the pharmacists are loaded on the first
// click, the dialog opens, and its confirmation is sent. The acting auditor is the logged-in user;
// the chosen pharmacist travels as the named one.
import { ref, shallowRef } from 'vue'
import { answered, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { useStaffList } from '@/shell/composables/useStaffList'
import { formatOrderName } from '@/orders/utils/orderFormats'
import { auditPharmacyOrder } from '@/ward/api/pharmacyStation'
import type { StationOrderRow } from '@/pharmacy/utils/stationOrders'

type Staff = ReturnType<typeof useStaffList>

export function useStationAudit(staff: Staff, loadStaff: () => Promise<void>, done: () => void) {
  const row = shallowRef<StationOrderRow | null>(null)
  const passVisible = ref(false)
  const rejectVisible = ref(false)

  async function openPass(order: StationOrderRow) {
    await loadStaff()
    row.value = order
    passVisible.value = true
  }
  async function openReject(order: StationOrderRow) {
    await loadStaff()
    row.value = order
    rejectVisible.value = true
  }

  const auditorName = (id: string) => staff.staffOptions.value.find((o) => o.value === id)?.label ?? ''

  async function send(passed: boolean, auditorId: string, reason?: string) {
    const order = row.value
    if (!order) return
    const verb = passed ? '审核通过' : '驳回'
    try {
      const body: Parameters<typeof auditPharmacyOrder>[0] = {
        id: Number(order.id),
        passed,
        verifyUserId: Number(auditorId),
      }
      if (!passed) body.remark = reason
      const res = await auditPharmacyOrder(body)
      if (!answered(res, passed ? '审核失败' : '驳回失败')) return
      toast.success(`医嘱「${formatOrderName(order)}」已由「${auditorName(auditorId)}」${verb}`)
      passVisible.value = false
      rejectVisible.value = false
      done()
    } catch (err) {
      logRequestError(passed ? '审核请求异常:' : '驳回请求异常:', err)
      toast.error(passed ? '审核请求异常' : '驳回请求异常')
    }
  }

  const confirmPass = (auditorId: string) => send(true, auditorId)
  const confirmReject = (reason: string, auditorId: string) => send(false, auditorId, reason)

  return { row, passVisible, rejectVisible, openPass, openReject, confirmPass, confirmReject }
}
