// The writes of the western and Chinese diagnosis lists. Each write names the inpatient stage; the
// list is read again after it, so the rows always show what the server holds.
import { ElMessage } from 'element-plus'
import {
  addDiagnosisBatch,
  deleteDiagnosis,
  reportDiagnosis,
  revokeDiagnosisReport,
  updateDiagnosis,
} from '@/orders/api/clinical'
import { answered } from '@/shell/utils/feedback'
import { formatDateTime } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import {
  admissionConditionCodes,
  ChineseDiagnosisType,
  DiagCategory,
  INPATIENT_DIAG_STAGE,
  type DiagCategoryCode,
} from '@/records/constants/diagnosis'
import type { ChineseRow, WesternRow } from '@/records/utils/diagnosisRows'
import type { DiagnosisPanelState } from '@/records/composables/useDiagnosisPanel'
import { confirmAct, quoted } from '@/records/composables/confirmBox'
import type { DiagnosisItem } from '@/insurance/types'
import type { Id } from '@/shell/types'

/** What the edit dialog hands back. */
export interface DiagnosisChange {
  admissionCondition: string
  primaryFlag: '1' | '0'
}

export function useDiagnosisActions(panel: DiagnosisPanelState, admissionId: () => Id | null | undefined) {
  const idOrWarn = (warning: string): Id | null => {
    const id = admissionId()
    if (id === null || id === undefined || id === '') {
      ElMessage.warning(warning)
      return null
    }
    return id
  }
  const stage = (category: DiagCategoryCode) => ({ diagCategory: category, diagStage: INPATIENT_DIAG_STAGE })
  const listOf = (category: DiagCategoryCode) => (category === DiagCategory.WESTERN ? 'western' : 'chinese')

  async function addWestern(items: DiagnosisItem[]) {
    const id = idOrWarn('缺少就诊 ID')
    if (id === null || !items.length) return
    try {
      const res = await addDiagnosisBatch(
        { admissionId: id, ...stage(DiagCategory.WESTERN) },
        items.map((i) => ({ diagnosisName: i.diagnoseName ?? '', icdCode: i.diagnoseCode })),
      )
      if (!answered(res, '保存诊断失败')) return
      await panel.reload('western')
      ElMessage.success(`已添加 ${items.length} 条诊断`)
    } catch (err) {
      logRequestError('诊断保存失败', err)
      ElMessage.error('保存诊断失败，请稍后重试')
    }
  }

  /** The disease (one at most) or its syndromes: put first as unsaved rows, then saved together. */
  async function addChinese(items: DiagnosisItem[], kind: 'disease' | 'syndrome') {
    const disease = panel.chineseRows.value.some((r) => r.diagnosisType === '主病')
    if (kind === 'disease' && disease) return void ElMessage.warning('中医诊断只能添加一条')
    if (kind === 'syndrome' && !disease) return void ElMessage.warning('请先添加中医诊断')
    const id = idOrWarn('缺少就诊 ID')
    if (id === null || !items.length) return
    const noun = kind === 'disease' ? '中医诊断' : '中医证候'
    const before = panel.chineseRows.value
    const added: ChineseRow[] = items.map((i) => ({
      id: undefined,
      category: kind === 'disease' ? '中医疾病' : '中医症候',
      diagnosisType: kind === 'disease' ? '主病' : '主证',
      name: i.diagnoseName ?? '',
      code: i.diagnoseCode,
      admissionCondition: '有',
      diagnosisDate: formatDateTime(),
    }))
    panel.chineseRows.value = [...added, ...before]
    const unsaved = panel.chineseRows.value.filter((r) => r.id === undefined)
    try {
      const res = await addDiagnosisBatch(
        { admissionId: id, ...stage(DiagCategory.CHINESE) },
        unsaved.map((r) => {
          const isDisease = r.diagnosisType === '主病'
          return {
            diagnosisName: r.name,
            icdCode: r.code,
            diagnosisType: isDisease ? ChineseDiagnosisType.DISEASE : ChineseDiagnosisType.SYNDROME,
            primaryFlag: isDisease ? 1 : 0,
          }
        }),
      )
      if (!answered(res, `保存${noun}失败`)) {
        panel.chineseRows.value = before
        return
      }
      ElMessage.success(`已添加 ${items.length} 条${noun}`)
      await panel.reload('chinese')
    } catch (err) {
      panel.chineseRows.value = before
      logRequestError('诊断保存失败', err)
      ElMessage.error(`保存${noun}失败，请稍后重试`)
    }
  }

  /** True when saved: the dialog closes; otherwise it stays open. */
  async function update(row: WesternRow | ChineseRow, change: DiagnosisChange, category: DiagCategoryCode) {
    const id = idOrWarn('缺少就诊 ID，无法更新')
    if (id === null || row.id === undefined) return false
    const changed: Record<string, unknown> = {
      admissionCondition:
        Number(admissionConditionCodes[change.admissionCondition] ?? change.admissionCondition) || 1,
      ...stage(category),
    }
    if (category === DiagCategory.WESTERN) changed.primaryFlag = change.primaryFlag === '1' ? 1 : 0
    try {
      const res = await updateDiagnosis(row.id, id, changed)
      if (!answered(res, '更新诊断失败')) return false
      ElMessage.success('诊断修改成功')
      await panel.reload(listOf(category))
      return true
    } catch (err) {
      logRequestError('诊断保存失败', err)
      ElMessage.error('更新诊断失败')
      return false
    }
  }

  /** Ask, send, say how it went, and read the list again. */
  async function act(
    question: Parameters<typeof confirmAct>,
    send: () => ReturnType<typeof deleteDiagnosis>,
    texts: [ok: string, failed: string, broken: string],
    category: DiagCategoryCode,
  ) {
    if (!(await confirmAct(...question))) return
    try {
      if (!answered(await send(), texts[1])) return
      ElMessage.success(texts[0])
      await panel.reload(listOf(category))
    } catch (err) {
      logRequestError('诊断保存失败', err)
      ElMessage.error(texts[2])
    }
  }

  function remove(row: WesternRow | ChineseRow, category: DiagCategoryCode) {
    const western = category === DiagCategory.WESTERN
    const question: Parameters<typeof confirmAct> = [
      western ? quoted('确认删除诊断 ', row.name, ' 吗？', true) : quoted('确认删除 ', row.name, ' 吗？'),
      '提示',
    ]
    const id = admissionId()
    if (id === null || id === undefined || id === '' || row.id === undefined) {
      ElMessage.warning('缺少就诊 ID，无法删除')
      return Promise.resolve()
    }
    const rowId = row.id
    return act(
      question,
      () => deleteDiagnosis(rowId, id, stage(category)),
      ['删除成功', '删除失败', '删除失败，请稍后重试'],
      category,
    )
  }

  function report(row: WesternRow) {
    const id = admissionId()
    if (id === null || id === undefined || id === '' || row.id === undefined) return Promise.resolve()
    const rowId = row.id
    return act(
      [quoted('确认将', row.name, '上报？上报后状态将变更为已上报。'), '传染病上报确认', '确认上报'],
      () => reportDiagnosis(rowId, id, stage(DiagCategory.WESTERN)),
      ['上报成功', '上报失败', '上报失败，请稍后重试'],
      DiagCategory.WESTERN,
    )
  }

  function revoke(row: WesternRow) {
    const id = admissionId()
    if (id === null || id === undefined || id === '' || row.id === undefined) return Promise.resolve()
    const rowId = row.id
    return act(
      [quoted('确认撤销 ', row.name, ' 的传染病上报？'), '撤销上报'],
      () => revokeDiagnosisReport(rowId, id, stage(DiagCategory.WESTERN)),
      ['已撤销上报', '撤销上报失败', '撤销上报失败，请稍后重试'],
      DiagCategory.WESTERN,
    )
  }

  return { addWestern, addChinese, update, remove, report, revoke }
}
