// The clinical documents panel's state and acts: loading the tree and the documents of the stay,
// the editor instance of the panel, creating documents from templates, opening, saving and
// deleting them. Whether a document may be written is shown by the rule here and decided again by
// the server, whose refusal message the panel shows.
import {
  computed,
  nextTick,
  onBeforeUnmount,
  ref,
  shallowRef,
  toValue,
  watch,
  type MaybeRefOrGetter,
} from 'vue'
import {
  deleteEmrRecords,
  getEmrHtml,
  getEmrTemplate,
  getEmrTemplateTree,
  initEmrEdit,
  listEmrRecords,
  saveEmrHtml,
  saveEmrRecord,
} from '@/records/api/emr'
import { confirmAct } from '@/records/composables/confirmBox'
import {
  creationReport,
  docCode,
  groupRecords,
  isEditable,
  recordLabel,
  resolveRole,
  stayKeys,
  templatesOf,
  type CreationFailure,
  type EmrData,
  type EmrRecord,
  type EmrTemplate,
} from '@/records/utils/emrRecords'
import { editorLoader, nextEditorIds, type EditorInstance } from '@/records/utils/emrEditor'
import { logRequestError } from '@/shell/utils/logError'
import { succeeded, toast } from '@/shell/utils/feedback'
import type { StayRow } from '@/shell/types'

export interface EmrPanelSetup {
  patientDetail: MaybeRefOrGetter<StayRow | null | undefined>
  readonly: MaybeRefOrGetter<boolean>
  role: MaybeRefOrGetter<string | undefined>
}

const TAG = '[EmrRecordsPanel]'

export function useEmrRecords(setup: EmrPanelSetup) {
  const { instanceId, containerId } = nextEditorIds()
  const role = computed(() => resolveRole(toValue(setup.role), toValue(setup.readonly)))
  const keys = computed(() => stayKeys(toValue(setup.patientDetail)))
  const templates = shallowRef<EmrTemplate[]>([])
  const records = ref<EmrRecord[]>([])
  const search = ref('')
  const openIds = ref<Array<string | number>>([])
  const activeId = ref<string | number | null>(null)
  const held = new Map<string, EmrData[]>()
  let editor: EditorInstance | null = null
  let loads = 0
  let unmounted = false

  const groups = computed(() => groupRecords(templates.value, records.value, search.value))
  const recordOf = (id: string | number | null) => records.value.find((r) => String(r.id) === String(id))
  const active = computed(() => recordOf(activeId.value) ?? null)
  const activeEditable = computed(() => isEditable(active.value, role.value))
  const tabs = computed(() =>
    openIds.value.map((id) => {
      const r = recordOf(id)
      const t = templates.value.find((x) => String(x.id) === String(r?.templateId))
      return { id, label: r ? recordLabel(r, t) : '病历' }
    }),
  )

  async function loadTree(visitCode: string | number) {
    try {
      const res = await getEmrTemplateTree(visitCode)
      if (succeeded(res)) templates.value = templatesOf(res.result)
      else toast.error(res?.message || '模板树加载失败')
    } catch {
      toast.error('模板树请求异常')
    }
  }

  async function loadRecords() {
    const visitCode = keys.value.visitCode
    if (visitCode === '') return
    try {
      const res = await listEmrRecords(visitCode)
      if (succeeded(res)) {
        const kept = new Map(records.value.map((r) => [String(r.id), r]))
        records.value = (Array.isArray(res.result) ? res.result : []).map((r) => {
          const old = kept.get(String(r.id))
          return old?.emrHtml !== undefined
            ? { ...r, emrHtml: old.emrHtml, htmlId: r.htmlId ?? old.htmlId }
            : r
        })
      } else {
        records.value = []
        toast.error(res?.message || '病历记录加载失败')
      }
    } catch {
      toast.error('病历记录请求异常')
    }
  }

  function onCommand(command: string) {
    if (command === 'save' && activeEditable.value) void save()
  }

  async function ensureEditor(load: number): Promise<EditorInstance | null> {
    const loader = editorLoader()
    if (!loader) {
      toast.error('HMEditor 未加载，请检查 index.html 中的 CDN 脚本')
      return null
    }
    const existing = loader.getInstance(instanceId)
    if (existing) {
      if (!existing.onToolbarCommandComplete) existing.onToolbarCommandComplete = onCommand
      editor = existing
      return existing
    }
    if (!document.getElementById(containerId)) {
      console.warn(`${TAG} 编辑器容器不存在，可能组件已卸载，跳过初始化`)
      return null
    }
    try {
      const made = await loader.createEditorAsync({ container: `#${containerId}`, id: instanceId })
      if (unmounted || !loader.getInstance(instanceId)) {
        console.warn(`${TAG} 编辑器实例已被销毁，丢弃本次初始化结果`)
        return null
      }
      if (load !== loads) return null
      made.onToolbarCommandComplete = onCommand
      editor = made
      return made
    } catch (error) {
      logRequestError(`${TAG} 编辑器初始化失败:`, error)
      toast.error('HMEditor 初始化失败')
      return null
    }
  }

  async function load(first: boolean) {
    const load = ++loads
    openIds.value = []
    activeId.value = null
    held.clear()
    const { visitCode } = keys.value
    if (visitCode === '') {
      if (first) toast.warning('缺少就诊号，无法加载病历')
      return
    }
    await Promise.all([loadTree(visitCode), loadRecords()])
    if (load !== loads || unmounted) return
    await nextTick()
    await ensureEditor(load)
  }

  // Each opening is numbered: a slower load of a document chosen earlier never lands over the one
  // chosen since (its content and its editable state would then be the wrong document's).
  let showing = 0

  async function showRecord(record: EmrRecord) {
    if (!editor) {
      toast.error('编辑器初始化失败，无法加载病历')
      return
    }
    const turn = ++showing
    const stale = () => turn !== showing || String(activeId.value) !== String(record.id)
    let html = record.emrHtml ?? ''
    if (!html) {
      const res = await getEmrHtml(record.id).catch(() => null)
      if (stale()) return
      if (succeeded(res) && res.result) {
        html = res.result.docHtml ?? ''
        record.htmlId = res.result.id ?? record.htmlId
        record.emrHtml = html
      }
    }
    const editable = isEditable(record, role.value)
    let data = held.get(String(record.id))
    if ((!html || (editable && !data)) && record.templateId !== undefined && record.templateId !== '') {
      const init = await initEmrEdit({
        templateId: record.templateId,
        patientId: keys.value.patientId,
        ...(keys.value.inpatientId !== '' && { inpatientId: keys.value.inpatientId }),
      }).catch(() => null)
      if (stale()) return
      if (succeeded(init) && init.result) {
        const stored = html
        if (!html) html = init.result.docHtml ?? ''
        if (editable && (!stored || stored === init.result.docHtml)) data = init.result.docData
      }
    }
    if (!html) toast.warning('该病历内容为空（可能由无正文模板创建），建议删除后重新创建')
    if (!editor || stale()) return
    // The data kept from the creation is used once, by the opening that shows it.
    held.delete(String(record.id))
    const code = docCode(record)
    editor.setDocContent({
      code,
      docTplName: record.templateName || '病历',
      docContent: html,
      ...(data?.length && { data }),
    })
    editor.setDocReadOnly(code, !editable)
  }

  /** A click in the list: the document alone. */
  async function open(record: EmrRecord) {
    openIds.value = [record.id]
    activeId.value = record.id
    await showRecord(record)
  }

  /** A tab change among the documents a creation opened. */
  async function switchTab(id: string | number) {
    activeId.value = id
    const r = recordOf(id)
    if (r) await showRecord(r)
  }

  async function save() {
    const record = active.value
    if (!record) return
    if (!editor) {
      toast.warning('编辑器未就绪，请稍后重试')
      return
    }
    let content
    try {
      content = editor.getDocContent(docCode(record))
    } catch {
      toast.error('编辑器读取失败')
      return
    }
    const first = content?.[0]
    if (!first) {
      toast.warning('编辑器无内容')
      return
    }
    try {
      const res = await saveEmrHtml({
        emrId: record.id,
        ...(record.htmlId !== undefined && record.htmlId !== null && { htmlId: record.htmlId }),
        templateId: record.templateId,
        templateCode: record.templateCode,
        templateName: record.templateName,
        docHtml: first.html ?? '',
        ...(first.data?.length && { docData: JSON.stringify(first.data) }),
        patientId: keys.value.patientId,
      })
      if (!succeeded(res)) {
        toast.error(res?.message || '保存失败')
        return
      }
      toast.success('保存成功')
      held.delete(String(record.id))
      record.emrHtml = first.html ?? ''
      record.htmlId = res.result
      await loadRecords()
      const now = recordOf(record.id)
      if (now && editor) editor.setDocReadOnly(docCode(now), !isEditable(now, role.value))
    } catch {
      toast.error('保存失败，请检查网络后重试')
    }
  }

  async function remove() {
    const record = active.value
    if (!record) return
    if (!(await confirmAct('确认删除该病历？删除后不可恢复', '提示'))) return
    const res = await deleteEmrRecords([record.id]).catch(() => null)
    if (!succeeded(res)) {
      toast.error(res?.message || '删除失败')
      return
    }
    toast.success('删除成功')
    activeId.value = null
    openIds.value = []
    await loadRecords()
  }

  /** Creates one document per chosen template, in order; answers whether the dialog may close. */
  async function create(chosen: Array<string | number>): Promise<boolean> {
    if (!chosen.length) {
      toast.warning('请至少选择一个模板')
      return false
    }
    const { visitCode, patientId, inpatientId } = keys.value
    if (patientId === '') {
      toast.warning('缺少患者ID')
      return false
    }
    const created: Array<string | number> = []
    const failures: CreationFailure[] = []
    try {
      for (const templateId of chosen) {
        const listed = templates.value.find((t) => String(t.id) === String(templateId))
        const init = await initEmrEdit({
          templateId,
          patientId,
          ...(inpatientId !== '' && { inpatientId }),
        }).catch(() => null)
        const prefilled = succeeded(init) ? init.result : null
        const tpl = await getEmrTemplate(templateId)
        const t = succeeded(tpl) && tpl.result ? tpl.result : {}
        const name = prefilled?.templateName || t.templateName || listed?.templateName || ''
        const html = prefilled?.docHtml || t.docHtml || ''
        const failedAs = (reason: string) => failures.push({ name: name || String(templateId), reason })
        if (!html) {
          failedAs('（模板无正文）')
          continue
        }
        const saved = await saveEmrRecord({
          visitCode,
          patientId,
          deptId: (toValue(setup.patientDetail)?.deptId as string | number | undefined) ?? undefined,
          templateId,
          templateCode: t.templateCode ?? listed?.templateCode,
          templateName: name,
          templateUrl: t.templateUrl,
          status: 'DRAFT',
          authorType: 'FORMAL',
          creatorRole: role.value,
        })
        const id = succeeded(saved) ? saved.result : null
        if (id === null || id === undefined || id === '') {
          failedAs('（病历主记录保存失败）')
          continue
        }
        const data = prefilled?.docData ?? []
        const body = await saveEmrHtml({
          emrId: id,
          templateId,
          templateCode: t.templateCode,
          templateName: name,
          docHtml: html,
          ...(data.length && { docData: JSON.stringify(data) }),
          patientId,
        }).catch(() => null)
        if (!succeeded(body)) failedAs('（正文保存失败，可打开后重新保存）')
        if (data.length) held.set(String(id), data)
        created.push(id)
      }
    } catch {
      toast.error('创建病历失败')
      return true
    }
    await loadRecords()
    const report = creationReport(created.length, failures)
    if (created.length) {
      openIds.value = created
      activeId.value = created[0]
      const first = recordOf(created[0])
      if (first) await showRecord(first)
      toast.success(report.success)
    }
    if (report.warning) toast.warning(report.warning)
    if (report.failed) toast.error(report.failed)
    return true
  }

  let first = true
  watch(
    () => toValue(setup.patientDetail)?.id,
    () => {
      void load(first)
      first = false
    },
    { immediate: true },
  )

  onBeforeUnmount(() => {
    unmounted = true
    loads += 1
    try {
      editorLoader()?.destroyEditor(instanceId)
    } catch {
      /* the editor's own teardown failing leaves nothing of the panel behind */
    }
    editor = null
    const box = document.getElementById(containerId)
    if (box) box.replaceChildren()
  })

  return {
    containerId,
    role,
    templates,
    records,
    search,
    groups,
    tabs,
    activeId,
    active,
    activeEditable,
    open,
    switchTab,
    save,
    remove,
    create,
  }
}
