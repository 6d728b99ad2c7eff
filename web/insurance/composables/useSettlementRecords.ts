// The outpatient insurance settlement list: its filters and rows, and the row actions (start a
// settlement, print the statement, copy the settlement number, revoke). Each action keeps the
// chargeId of its row as a marker while it runs, so one of each kind runs at a time.
import { toText } from '@/shell/utils/format'
import { computed, reactive, ref, shallowRef } from 'vue'
import axios from 'axios'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import { usePagination } from '@/shell/composables/usePagination'
import { confirmDelete, succeeded } from '@/shell/utils/feedback'
import { getChargeInfo } from '@/front-desk/api/charge'
import { postOutpatientReportFormApi } from '@/insurance/api/atomic'
import { querySettlementByCharge, saveChsSettlement } from '@/insurance/api/chs'
import {
  getChsSettlementPage,
  type ChsSettlementQuery,
  type ChsSettlementRow,
  type ChsSettlementStatus,
} from '@/insurance/api/records'
import { firstOf } from '@/insurance/settlement/feeLines'
import {
  afterClinicRevocation,
  CHRONIC_MED_TYPE,
  institutionSettleType,
  revokeOnInsurance,
  settlesAsClinic,
} from '@/insurance/settlement/revocation'
import { rxRemovePayload } from '@/insurance/settlement/chronic'
import type { Row, SettlementBill, SettlementForm } from '@/insurance/settlement/types'
import {
  buildSettlementBill,
  normalizeRow,
  SettleStatus,
  startQuestion,
  statementPdf,
} from '@/insurance/utils/records'
import type { Id } from '@/shell/types'

export interface SettlementFilters {
  condition: string
  range: [string, string] | null
  insutype: string
  medType: string
  settleStatus: 'ALL' | ChsSettlementStatus
}

const filtersStart = (): SettlementFilters => ({
  condition: '',
  range: null,
  insutype: '',
  medType: '',
  settleStatus: 'ALL',
})

/** The operator's message of a failure: our own errors say it; a transport error gets `fallback`. */
const failureText = (error: unknown, fallback: string): string =>
  error instanceof Error && !axios.isAxiosError(error) && error.message ? error.message : fallback

/** The settlement the business server keeps for the bill (setlinfoJson parsed), or null. */
async function storedSettlement(chargeId: Id): Promise<Row | null> {
  const res = await querySettlementByCharge(chargeId)
  if (!succeeded(res)) throw new Error(res?.message || '查询医保结算状态失败，请稍后重试')
  const stored = res.result && typeof res.result === 'object' ? (res.result as Row) : null
  return stored && toText(stored.setlId) ? stored : null
}

function storedInfo(stored: Row | null): Row {
  const json = stored?.setlinfoJson
  if (typeof json !== 'string') return {}
  try {
    const info: unknown = JSON.parse(json)
    return info && typeof info === 'object' ? (info as Row) : {}
  } catch {
    return {}
  }
}

export function useSettlementRecords() {
  const filters = reactive(filtersStart())
  const rows = shallowRef<ChsSettlementRow[]>([])
  const loading = ref(false)
  const starting = ref<Id | null>(null)
  const printing = ref<Id | null>(null)
  const revoking = ref<Id | null>(null)
  /** the bill handed to the settlement dialog */
  const settling = shallowRef<SettlementBill | null>(null)
  /** the row whose details are shown */
  const detail = shallowRef<ChsSettlementRow | null>(null)
  /** the statement shown in its dialog */
  const statement = shallowRef<Blob | null>(null)

  async function load(): Promise<void> {
    const query: ChsSettlementQuery = {
      condition: filters.condition.trim(),
      startTime: filters.range?.[0] ?? '',
      endTime: filters.range?.[1] ?? '',
      insutype: filters.insutype,
      medType: filters.medType,
      pageNum: pagination.currentPage,
      pageSize: pagination.pageSize,
    }
    if (filters.settleStatus !== 'ALL') query.settleStatus = filters.settleStatus
    loading.value = true
    try {
      const res = await getChsSettlementPage(query)
      if (!succeeded(res)) throw new Error(res?.message || '查询医保门诊结算列表失败')
      const list = Array.isArray(res.result?.list) ? res.result.list : []
      rows.value = list.map(normalizeRow)
      pagination.total = Number(res.result?.total) || 0
    } catch (error) {
      rows.value = []
      pagination.total = 0
      ElMessage.error(failureText(error, '查询医保门诊结算列表失败'))
    } finally {
      loading.value = false
    }
  }

  const { pagination, handleSizeChange, handleCurrentChange, handleSearch } = usePagination(load)

  function reset(): Promise<void> {
    Object.assign(filters, filtersStart())
    return handleSearch() as Promise<void>
  }

  function chooseStatus(status: SettlementFilters['settleStatus']): Promise<void> {
    filters.settleStatus = status
    return handleSearch() as Promise<void>
  }

  const waitingOnPage = computed(
    () => rows.value.filter((r) => r.settleStatus === SettleStatus.WAITING).length,
  )
  const lookupFailures = computed(() => rows.value.filter((r) => r.settleLookupFailed).length)

  /** 结算 (待结算) and 重新结算 (已撤销): the bill checked, confirmed, built and handed to the dialog. */
  async function startSettlement(row: ChsSettlementRow): Promise<void> {
    if (row.settleStatus === SettleStatus.SETTLED) return
    if (row.settleLookupFailed) {
      ElMessage.warning('未能确认该单据的医保结算状态，请刷新列表后重试')
      return
    }
    if (starting.value !== null) return
    starting.value = row.chargeId
    try {
      if (await storedSettlement(row.chargeId)) {
        ElMessage.warning('该单据已存在有效结算记录，请刷新列表确认')
        void load()
        return
      }
      const { title, message } = startQuestion(row)
      const go = await confirmDelete({ title, message, confirmButtonText: '发起结算', cancelledNote: null })
      if (!go) return
      const res = await getChargeInfo({ id: row.chargeId })
      if (!succeeded(res) || !res.result) throw new Error(res?.message || '获取收费单详情失败')
      settling.value = buildSettlementBill(res.result, row)
    } catch (error) {
      ElMessage.error(failureText(error, '发起医保结算失败'))
    } finally {
      starting.value = null
    }
  }

  function settlementClosed(): void {
    settling.value = null
    void load()
  }

  /** 打印: the assistant's statement, shown only when it is a PDF. */
  async function printStatement(row: ChsSettlementRow): Promise<void> {
    if (!toText(row.setlId)) {
      ElMessage.warning('该单据没有有效结算流水号，无法打印结算单')
      return
    }
    if (printing.value !== null) return
    printing.value = row.chargeId
    try {
      const answer = await postOutpatientReportFormApi({
        setl_id: row.setlId,
        mdtrt_id: row.mdtrtId,
        psn_no: row.psnNo,
        mdtrt_cert_no: row.certNo,
      })
      statement.value = await statementPdf(answer)
    } catch (error) {
      ElMessage.error(failureText(error, '结算单打印失败，请确认医保前置机已连接'))
    } finally {
      printing.value = null
    }
  }

  async function copySetlId(row: ChsSettlementRow): Promise<void> {
    const setlId = toText(row.setlId)
    if (!setlId) return
    try {
      await navigator.clipboard.writeText(setlId)
      ElMessage.success('结算流水号已复制')
    } catch {
      ElMessage.warning(`复制失败，请手工记录：${setlId}`)
    }
  }

  /**
   * 取消门诊结算 with the current institution's own revocation; after a clinic revocation the fee
   * upload is cancelled and a chronic-disease prescription removed, as the settlement dialog does.
   */
  async function revoke(row: ChsSettlementRow): Promise<void> {
    if (!toText(row.setlId) || !toText(row.mdtrtId) || !toText(row.psnNo)) {
      ElMessage.warning('缺少结算流水号或就诊信息，无法撤销医保结算')
      return
    }
    if (revoking.value !== null) return
    revoking.value = row.chargeId
    try {
      const go = await confirmDelete({
        title: '取消门诊结算',
        message: '撤销后本次医保结算将被冲正且不可恢复，已收取的费用需另行退费，是否继续？',
        confirmButtonText: '确认撤销',
        cancelledNote: null,
      })
      if (!go) return
      const clinic = settlesAsClinic(institutionSettleType())
      const chronic = clinic && toText(row.medType) === CHRONIC_MED_TYPE
      // The prescription's number and disease are in the stored settlement, which stops being
      // effective (and so readable) once revoked: read it first.
      const info = chronic ? storedInfo(await storedSettlement(row.chargeId).catch(() => null)) : {}
      const res = await revokeOnInsurance(clinic, {
        setl_id: row.setlId,
        mdtrt_id: row.mdtrtId,
        psn_no: row.psnNo,
      })
      if (!succeeded(res)) {
        ElMessage.error(`医保结算撤销失败：${res?.message || '请稍后重试'}`)
        return
      }
      try {
        const saved = await saveChsSettlement({
          chargeId: toText(row.chargeId),
          setlId: row.setlId,
          orginSettleId: row.setlId,
          mdtrtId: row.mdtrtId,
          psnNo: row.psnNo,
          status: 2,
        })
        if (!succeeded(saved)) ElMessage.error('医保已撤销但结算状态回写失败，请按结算流水号手工对账')
        else ElMessage.success('医保结算已撤销')
      } catch {
        ElMessage.error('医保已撤销但结算状态回写失败，请按结算流水号手工对账')
      }
      void load()
      if (clinic) {
        const children = Array.isArray(info.children) ? (info.children as Row[]) : []
        const bill: SettlementBill = {
          rxno: toText(firstOf(info.rxno, children[0]?.rxno, row.outpatientCode, row.chargeId)),
        }
        const person = { dise_codg: toText(info.dise_codg), psn_no: row.psnNo } as SettlementForm
        // A transport failure has been shown by the assistant's client; the revocation stands.
        await afterClinicRevocation(
          { psn_no: row.psnNo, mdtrt_id: row.mdtrtId, chrg_bchno: row.code },
          chronic ? rxRemovePayload(person, bill) : null,
        ).catch(() => false)
      }
    } catch (error) {
      ElMessage.error(failureText(error, '取消门诊结算失败'))
    } finally {
      revoking.value = null
    }
  }

  return {
    filters,
    rows,
    loading,
    pagination,
    starting,
    printing,
    revoking,
    settling,
    detail,
    statement,
    waitingOnPage,
    lookupFailures,
    load,
    search: handleSearch as () => Promise<void>,
    reset,
    chooseStatus,
    handleSizeChange,
    handleCurrentChange,
    startSettlement,
    settlementClosed,
    printStatement,
    copySetlId,
    revoke,
  }
}
