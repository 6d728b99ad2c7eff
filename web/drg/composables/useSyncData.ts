import { reactive, ref } from 'vue'
import { ElLoading } from 'element-plus'
import { getSessionObject, SessionKey } from '@/shell/session'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { logRequestError } from '@/shell/utils/logError'
import type { MerchantStore } from '@/shell/types'
import { previewCaseFile, saveCasesInBatches } from '@/drg/api/drg'
import { fetchAllViewCases, getDrgViewState, MOST_VIEW_CASES } from '@/drg/api/drgViewClient'
import type { TransferItem } from '@/drg/composables/transfer'
import type { DrgCase } from '@/drg/types'

const toItem = (c: DrgCase): TransferItem => ({
  ...c,
  label: String(c.patientCode ?? c.admissionNo ?? ''),
  value: String(c.name ?? ''),
})

/** The data update's steps, its two ways of bringing cases in and its save to the grouper. */
export function useSyncData() {
  const step = ref(1)
  const way = ref<0 | 1 | 2>(0)
  const ready = ref(false)
  const stateText = ref('')
  const items = ref<TransferItem[]>([])
  const total = ref(0)
  const chosen = ref<TransferItem[]>([])
  const file = ref<File | null>(null)
  const saving = ref(false)
  const query = reactive({ condition: '', startTime: '', endTime: '' })

  async function checkState() {
    try {
      const res = await getDrgViewState()
      ready.value = succeeded(res)
      stateText.value = res?.message ?? ''
    } catch {
      ready.value = false
      stateText.value = '病例数据同步视图服务连接异常，请检查是否已经启动视图接口服务。'
    }
  }

  /** Way one: every page of the view service's cases for the institution (at most 5,000). */
  async function fetchCases() {
    if (!clickThrottle()) return
    const storeName = String(
      getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS).organizationName ?? '',
    )
    const mask = ElLoading.service({
      fullscreen: true,
      text: '病例数据加载中...',
      background: 'rgba(0, 0, 0, 0.7)',
    })
    try {
      const q = { storeName, condition: query.condition }
      const all = await fetchAllViewCases(
        query.startTime ? { ...q, startTime: query.startTime, endTime: query.endTime } : q,
      )
      if (!all.ok) return void answered(all.answer)
      if (all.list.length === 0) return toast.error(`机构【${storeName}】无病例数据！！`)
      items.value = all.list.map(toItem)
      total.value = all.list.length
      toast.success(
        all.total > MOST_VIEW_CASES
          ? `共${all.total}条病例，已获取前${all.list.length}条`
          : `已获取${all.list.length}条病例`,
      )
      step.value = 2
      way.value = 1
    } catch (error) {
      logRequestError('[SyncData fetch]', error)
    } finally {
      mask.close()
    }
  }

  async function transferSearch(form: { condition: string; range: [string, string] | null }) {
    query.condition = form.condition
    query.startTime = form.range ? `${form.range[0]} 00:00:00` : ''
    query.endTime = form.range ? `${form.range[1]} 23:59:59` : ''
    await fetchCases()
  }

  /** Way two: the case file read by the server, its first 5,000 cases. */
  async function importFile() {
    if (!clickThrottle()) return
    if (!file.value) return toast.error('请先上传文件')
    const mask = ElLoading.service({
      fullscreen: true,
      text: '病例文件上传中...',
      background: 'rgba(0, 0, 0, 0.7)',
    })
    try {
      const form = new FormData()
      form.append('file', file.value)
      form.append('pageNum', '1')
      form.append('pageSize', String(MOST_VIEW_CASES))
      const res = await previewCaseFile(form)
      if (!answered(res)) return
      items.value = (res.result?.list ?? []).map(toItem)
      total.value = Number(res.result?.total ?? 0)
      step.value = 2
      way.value = 2
    } catch (error) {
      logRequestError('[SyncData import]', error)
      toast.error('病例文件上传失败')
    } finally {
      mask.close()
    }
  }

  async function save() {
    if (!clickThrottle()) return
    if (chosen.value.length === 0) return toast.warning('请选择要更新的数据')
    saving.value = true
    try {
      const cases = chosen.value.map(({ label: _l, value: _v, ...c }) => ({ ...c }))
      const res = await saveCasesInBatches(cases)
      if (!succeeded(res)) return toast.error(res?.message || '更新失败')
      step.value = 3
    } catch (error) {
      logRequestError('[SyncData save]', error)
    } finally {
      saving.value = false
    }
  }

  function back() {
    step.value = Math.max(1, step.value - 1)
    way.value = 0
    items.value = []
    chosen.value = []
  }
  function restart() {
    step.value = 1
    way.value = 0
    items.value = []
    chosen.value = []
  }
  function reset() {
    restart()
    Object.assign(query, { condition: '', startTime: '', endTime: '' })
    file.value = null
    ready.value = false
    stateText.value = ''
    total.value = 0
  }

  return {
    step,
    way,
    ready,
    stateText,
    items,
    total,
    chosen,
    file,
    saving,
    checkState,
    fetchCases,
    transferSearch,
    importFile,
    save,
    back,
    restart,
    reset,
  }
}
