// The clinical documents panel's pure rules: who may edit a document, the panel's role, the keys
// of the stay, the side list's groups and the texts of a creation's report.
import type { StayRow } from '@/shell/types'

export type EmrRole = 'ALL' | 'DOCTOR' | 'NURSE'

export interface EmrData {
  keyCode: string
  keyValue: string
}

/** A document as the list reads it (emrHtml and htmlId kept once loaded). */
export interface EmrRecord {
  id: number | string
  templateId?: number | string
  templateCode?: string
  templateName?: string
  docName?: string
  status?: string
  docSignature?: string
  creatorRole?: string
  emrHtml?: string
  htmlId?: number | string | null
  [k: string]: unknown
}

export interface EmrTemplateNode {
  id: number | string
  templateName?: string
  templateCode?: string
  docHtml?: string
  children?: EmrTemplateNode[]
}

/** A template (a leaf with a body) and its group (the parent's name). */
export interface EmrTemplate {
  id: number | string
  templateName: string
  templateCode: string
  group: string
}

export interface EmrGroupItem {
  template: EmrTemplate
  records: EmrRecord[]
}
export interface EmrGroup {
  title: string
  count: number
  items: EmrGroupItem[]
  /** the 其他病历 group: documents of templates not in the tree */
  others?: EmrRecord[]
}

export const UNGROUPED = '(未分类)'
export const OTHER_GROUP = '其他病历'
export const UNNAMED = '(未命名)'

/** The panel's role: the one given, else ALL when read-only, else DOCTOR. */
export function resolveRole(role: string | null | undefined, readonly: boolean): EmrRole {
  if (role === 'DOCTOR' || role === 'NURSE' || role === 'ALL') return role
  return readonly ? 'ALL' : 'DOCTOR'
}

/** Unsigned, in a writable state, and of the panel's role (or of none). */
export function isEditable(record: EmrRecord | null | undefined, role: EmrRole): boolean {
  if (!record) return false
  if (String(record.docSignature ?? '') === '1') return false
  const status = String(record.status ?? '')
  if (status !== '' && status !== 'DRAFT' && status !== 'REJECTED') return false
  const creator = String(record.creatorRole ?? '')
  return role === 'ALL' || creator === '' || creator === role
}

const present = (v: unknown) => v !== undefined && v !== null && v !== ''

/** The stay's keys: the visit code, the patient and the inpatient id (each '' when unknown). */
export function stayKeys(detail: StayRow | null | undefined) {
  const d = detail ?? {}
  const pick = (...names: string[]) => {
    const name = names.find((n) => present(d[n]))
    return name ? (d[name] as string | number) : ''
  }
  return {
    visitCode: pick('inpatientNo', 'admissionId', 'visitCode'),
    patientId: pick('patientId'),
    inpatientId: pick('id', 'admissionId'),
  }
}

/** Every template of the tree, in tree order, with its group. */
export function templatesOf(tree: EmrTemplateNode[] | null | undefined): EmrTemplate[] {
  const out: EmrTemplate[] = []
  const walk = (nodes: EmrTemplateNode[], group: string) => {
    for (const n of nodes) {
      if (n.children?.length) walk(n.children, n.templateName || UNNAMED)
      else if (n.docHtml)
        out.push({
          id: n.id,
          templateName: n.templateName ?? '',
          templateCode: n.templateCode ?? '',
          group,
        })
    }
  }
  walk(Array.isArray(tree) ? tree : [], UNGROUPED)
  return out
}

const holds = (text: unknown, search: string) =>
  !search ||
  String(text ?? '')
    .toLowerCase()
    .includes(search.toLowerCase())

/** The side list: each group with its templates and their documents, then 其他病历. */
export function groupRecords(templates: EmrTemplate[], records: EmrRecord[], search = ''): EmrGroup[] {
  const groups: EmrGroup[] = []
  const byTitle = new Map<string, EmrGroup>()
  const known = new Set(templates.map((t) => String(t.id)))
  for (const t of templates) {
    let g = byTitle.get(t.group)
    if (!g) {
      g = { title: t.group, count: 0, items: [] }
      byTitle.set(t.group, g)
      groups.push(g)
    }
    const mine = records.filter((r) => String(r.templateId) === String(t.id) && holds(r.templateName, search))
    g.items.push({ template: t, records: mine })
    g.count += mine.length
  }
  const others = records.filter(
    (r) => !known.has(String(r.templateId)) && holds(r.docName || r.templateName, search),
  )
  if (others.length) groups.push({ title: OTHER_GROUP, count: others.length, items: [], others })
  return groups
}

/** A template's name in the list. */
export const templateLabel = (t: { templateName?: string }) => t.templateName || UNNAMED

/** A document's name in the list and its tab. */
export const recordLabel = (r: EmrRecord, template?: { templateName?: string }) =>
  r.docName || r.templateName || template?.templateName || '病历'

/** The role tag of a document: 医 for a doctor's, 护 for anything else. */
export const roleTag = (r: EmrRecord) => (r.creatorRole === 'DOCTOR' ? '医' : '护')

/** The editor's document code: the template code, else the document id. */
export const docCode = (r: EmrRecord) => String(r.templateCode || r.id)

export interface CreationFailure {
  name: string
  reason: string
}

/** The report of a creation: the success text and the warning naming what failed. */
export function creationReport(created: number, failures: CreationFailure[]) {
  return {
    success: created > 0 ? `已创建 ${created} 份病历` : '',
    warning: failures.length
      ? '以下模板未创建成功：' + failures.map((f) => `${f.name}${f.reason}`).join('、')
      : '',
    failed: created === 0 && failures.length === 0 ? '创建病历失败' : '',
  }
}
