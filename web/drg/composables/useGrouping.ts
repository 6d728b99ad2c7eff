import { h, reactive, ref } from 'vue'
import { ElLoading, ElMessageBox } from 'element-plus'
import { forecastGrouping, getCostAnalysis, getGroupingDetail, saveGrouping } from '@/drg/api/drg'
import { answered, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { CostItem } from '@/drg/utils/labels'
import type { DrgCase, DrgDiagnosis, DrgOperation } from '@/drg/types'

export interface ForecastGroup {
  drgCode: string
  drgName: string
  drgType?: string
  weights?: number
  benchmarkCost?: number
  profitOrLoss?: number
  profitOrLossExplain?: string
  [field: string]: unknown
}
export interface ForecastView {
  results: ForecastGroup[]
  tips: string
  suggest: string
}
export interface GroupingLog {
  operateTime: string
  operator: string
  type: string
  content: string
  status: number
}

const GROUP_FIELDS = [
  'drgCode',
  'drgName',
  'weights',
  'benchmarkCost',
  'profitOrLoss',
  'profitOrLossExplain',
  'drgType',
  'mainDiagnosisCode',
  'mainDiagnosisName',
  'mainSurgicalOperationCode',
  'mainSurgicalOperationName',
] as const

/**
 * What a forecast answer does to the case: its first group becomes the case's group, or the group
 * fields are emptied; an empty results list is a failed grouping whatever the code.
 */
export function applyForecast(
  c: DrgCase,
  answer: Partial<ForecastView>,
): { grouped: boolean; view: ForecastView } {
  const view = { results: answer.results ?? [], tips: answer.tips ?? '', suggest: answer.suggest ?? '' }
  const first = view.results[0]
  if (first) {
    Object.assign(c, first, { balancePrice: first.profitOrLoss })
  } else {
    for (const f of GROUP_FIELDS) c[f] = ''
    c.balancePrice = ''
  }
  return { grouped: Boolean(first), view }
}

/** The grouping dialog's case, lists, forecast and save, and the unsaved-result guard. */
export function useGrouping() {
  const c = reactive<DrgCase>({})
  const diagnoses = ref<DrgDiagnosis[]>([])
  const operations = ref<DrgOperation[]>([])
  const logs = ref<GroupingLog[]>([])
  const costs = ref<CostItem[]>([])
  const forecast = ref<ForecastView>({ results: [], tips: '', suggest: '' })
  const unsaved = ref(false)

  function clear() {
    for (const k of Object.keys(c)) delete c[k]
    diagnoses.value = []
    operations.value = []
    logs.value = []
    costs.value = []
    forecast.value = { results: [], tips: '', suggest: '' }
    unsaved.value = false
  }

  async function load(data: DrgCase | null) {
    Object.assign(c, data ?? {})
    if (!c.id) return
    try {
      const res = await getGroupingDetail(c.id)
      if (!answered(res)) return
      Object.assign(c, res.result)
      diagnoses.value = (res.result.medicalRecordRepositoryModels as DrgDiagnosis[]) ?? []
      operations.value = (res.result.medicalRecordRepositoryOperationModels as DrgOperation[]) ?? []
      logs.value = (res.result.drgGroupingRecordModels as GroupingLog[]) ?? []
      if (c.drgCode && c.drgName)
        forecast.value = { results: [{ ...(c as ForecastGroup) }], tips: '', suggest: '' }
      if (c.caseId) {
        const cost = await getCostAnalysis(c.caseId)
        if (answered(cost)) costs.value = (cost.result as CostItem[]) ?? []
      }
    } catch (error) {
      logRequestError('[Grouping]', error)
    }
  }

  async function reload() {
    const keep = { ...c }
    await load({ id: keep.id })
  }

  async function predict() {
    if (diagnoses.value.length === 0 && operations.value.length === 0) {
      toast.error('请先完善诊断列表或手术列表')
      return
    }
    const mask = ElLoading.service({ fullscreen: true, text: '分组中...', background: 'rgba(0, 0, 0, 0.7)' })
    try {
      const res = await forecastGrouping(c.id as number)
      if (!answered(res)) return
      const { grouped, view } = applyForecast(c, (res.result ?? {}) as Partial<ForecastView>)
      forecast.value = view
      if (grouped) {
        toast.success('分组成功')
        unsaved.value = true
      } else {
        toast.error('分组失败')
      }
    } catch (error) {
      logRequestError('[Grouping forecast]', error)
    } finally {
      mask.close()
    }
  }

  /** Saves the case's group after the confirmation; true when saved. */
  async function save(): Promise<boolean> {
    if (!c.drgCode) {
      await ElMessageBox.alert('请先生成分组结果并选择目标分组，才能继续操作。', '提示', {
        confirmButtonText: '我知道了',
      })
      return false
    }
    try {
      // Built as nodes, not as markup: the group's texts are the server's, and a style attribute in
      // markup is refused by the page's content-security policy.
      await ElMessageBox.confirm(
        h('div', [
          h('b', '本次DRG分组为：'),
          h('span', { style: { color: 'red' } }, `${String(c.drgCode)}(${String(c.drgName)})`),
          h('br'),
          '是否确定保存？',
        ]),
        '提示',
        { confirmButtonText: '确定', cancelButtonText: '取消' },
      )
    } catch {
      return false
    }
    try {
      const res = await saveGrouping({ ...c, standardPrice: c.benchmarkCost })
      if (!answered(res)) return false
      unsaved.value = false
      toast.success('保存成功')
      return true
    } catch (error) {
      logRequestError('[Grouping save]', error)
      return false
    }
  }

  /** Whether the dialog may close: asks first while an unsaved forecast is held. */
  async function mayClose(): Promise<boolean> {
    if (!unsaved.value) return true
    try {
      await ElMessageBox.confirm(
        '该病例有未保存的DRG分组结果，关闭后下次需要重新分组，是否确认关闭？',
        '提示',
        {
          type: 'warning',
          confirmButtonText: '确定',
          cancelButtonText: '取消',
        },
      )
      return true
    } catch {
      return false
    }
  }

  return {
    c,
    diagnoses,
    operations,
    logs,
    costs,
    forecast,
    unsaved,
    clear,
    load,
    reload,
    predict,
    save,
    mayClose,
  }
}
