// The service editor's state and acts: the grid rows, the body-part and acupoint pickers, the save
// of new services and the change of one saved service order.
import { onMounted, ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import { getDictItems } from '@/shell/api/dict'
import { getAcupointTree } from '@/shell/api/lookup'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import {
  createDoctorOrder,
  createNursingOrder,
  updateDoctorOrderProject,
  updateNursingOrderProject,
} from '@/orders/api/clinical'
import {
  chooseAcupoints,
  chooseParts,
  newServiceRow,
  reopenedServiceRow,
  serviceCountProblems,
  serviceCreateRow,
  serviceUpdateBody,
  switchLocation,
  type LocationType,
  type ServiceOrderRow,
} from '@/orders/utils/serviceEditor'
import type { AcupointEntry, OrderCreatePayload } from '@/orders/types'
import type { DictTreeNode } from '@/outpatient/types'

type Row = Record<string, unknown>

export interface ServiceEditorOptions {
  buildCreatePayloadFromRows: (rows: Row[]) => OrderCreatePayload[]
  isNurse: () => boolean
  saved: () => void
  modified: (row: ServiceOrderRow) => void
}

export function useServiceEditor(o: ServiceEditorOptions) {
  const rows = ref<ServiceOrderRow[]>([])
  const modifyRow = ref<ServiceOrderRow | null>(null)
  const modifyVisible = ref(false)
  const rejectReason = ref('')
  const saving = ref(false)
  const sampleTypes = ref<string[]>([])
  const acupointTree = ref<DictTreeNode[]>([])

  onMounted(() => {
    void getDictItems('YBLX')
      .then((res) => {
        sampleTypes.value =
          succeeded(res) && Array.isArray(res.result) ? res.result.map((d) => String(d.text)) : []
      })
      .catch((err: unknown) => logRequestError('标本类型加载失败', err))
    void getAcupointTree()
      .then((res) => {
        acupointTree.value = succeeded(res) && Array.isArray(res.result) ? (res.result as DictTreeNode[]) : []
      })
      .catch((err: unknown) => logRequestError('穴位加载失败', err))
  })

  // One picker at a time, for the row that opened it (a grid row or the change dialog's form).
  const pickerRow = ref<ServiceOrderRow | null>(null)
  const partVisible = ref(false)
  const acupointVisible = ref(false)
  function openPicker(row: ServiceOrderRow, kind: 'part' | 'acupoint') {
    pickerRow.value = row
    if (kind === 'part') partVisible.value = true
    else acupointVisible.value = true
  }
  const pickedParts = (parts: { name: string; num?: string | number }[]) => {
    if (pickerRow.value) chooseParts(pickerRow.value, parts)
  }
  const pickedAcupoints = (points: AcupointEntry[]) => {
    if (pickerRow.value) chooseAcupoints(pickerRow.value, points)
  }
  const changeLocation = (row: ServiceOrderRow, type: LocationType) => switchLocation(row, type)

  function addServiceItem(item: Row) {
    rows.value.push(newServiceRow(item))
  }

  async function saveAll() {
    if (saving.value || !rows.value.length) return
    const problems = serviceCountProblems(rows.value)
    if (problems.length) {
      await ElMessageBox.alert(problems.join('\n'), '保存失败', { type: 'warning' }).catch(() => undefined)
      return
    }
    saving.value = true
    try {
      const body = o.buildCreatePayloadFromRows(rows.value.map(serviceCreateRow))
      const res = await (o.isNurse() ? createNursingOrder(body) : createDoctorOrder(body))
      if (!answered(res, '保存失败')) return
      toast.success('保存成功')
      o.saved()
      rows.value = []
    } catch {
      toast.error('保存失败，请重试')
    } finally {
      saving.value = false
    }
  }

  const clearServiceData = () => {
    rows.value = []
  }

  function openModifyService(order: Row, reason = '') {
    rejectReason.value = reason
    modifyRow.value = reopenedServiceRow(order)
    modifyVisible.value = true
  }

  async function saveModify() {
    const row = modifyRow.value
    if (!row || saving.value) return
    const checked = serviceUpdateBody(row)
    if ('warning' in checked) return void toast.warning(checked.warning)
    saving.value = true
    try {
      const body = checked.body as { id: string | number } & Row
      const res = await (o.isNurse() ? updateNursingOrderProject(body) : updateDoctorOrderProject(body))
      if (!answered(res, '修改失败')) return
      modifyVisible.value = false
      o.modified(row)
      toast.success('修改成功')
    } catch {
      toast.error('修改失败，请重试')
    } finally {
      saving.value = false
    }
  }

  return {
    rows,
    modifyRow,
    modifyVisible,
    rejectReason,
    saving,
    sampleTypes,
    acupointTree,
    pickerRow,
    partVisible,
    acupointVisible,
    openPicker,
    pickedParts,
    pickedAcupoints,
    changeLocation,
    addServiceItem,
    saveAll,
    clearServiceData,
    openModifyService,
    saveModify,
  }
}
