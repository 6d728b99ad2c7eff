import { describe, expect, it } from 'vitest'
import {
  creationReport,
  groupRecords,
  isEditable,
  recordLabel,
  resolveRole,
  stayKeys,
  templatesOf,
  type EmrRecord,
  type EmrRole,
} from '@/records/utils/emrRecords'

describe('isEditable', () => {
  const doc = (more: Partial<EmrRecord>): EmrRecord => ({
    id: 1,
    status: 'DRAFT',
    docSignature: '0',
    ...more,
  })
  it.each<[string, Partial<EmrRecord>, EmrRole, boolean]>([
    ['signed', { docSignature: '1' }, 'ALL', false],
    ['signed, own role', { docSignature: '1', creatorRole: 'DOCTOR' }, 'DOCTOR', false],
    ['draft', {}, 'DOCTOR', true],
    ['empty status', { status: '' }, 'DOCTOR', true],
    ['rejected', { status: 'REJECTED' }, 'DOCTOR', true],
    ['another status', { status: 'SUBMITTED' }, 'ALL', false],
    ['ALL against another role', { creatorRole: 'NURSE' }, 'ALL', true],
    ['doctor, no creator', { creatorRole: '' }, 'DOCTOR', true],
    ['doctor, own', { creatorRole: 'DOCTOR' }, 'DOCTOR', true],
    ['doctor, a nurse’s', { creatorRole: 'NURSE' }, 'DOCTOR', false],
    ['nurse, no creator', {}, 'NURSE', true],
    ['nurse, own', { creatorRole: 'NURSE' }, 'NURSE', true],
    ['nurse, a doctor’s', { creatorRole: 'DOCTOR' }, 'NURSE', false],
  ])('%s', (_, more, role, editable) => {
    expect(isEditable(doc(more), role)).toBe(editable)
  })
})

it.each<[string | undefined, boolean, EmrRole]>([
  ['NURSE', true, 'NURSE'],
  ['DOCTOR', false, 'DOCTOR'],
  [undefined, true, 'ALL'],
  [undefined, false, 'DOCTOR'],
  ['', true, 'ALL'],
])('the role of a panel given %s, read-only %s, is %s', (role, readonly, out) => {
  expect(resolveRole(role, readonly)).toBe(out)
})

it.each([
  [{ id: 7, inpatientNo: 'ZY1', admissionId: 9, visitCode: 'V', patientId: 3 }, 'ZY1', 7],
  [{ admissionId: 9, visitCode: 'V', patientId: 3 }, 9, 9],
  [{ inpatientNo: '', visitCode: 'V' }, 'V', ''],
  [null, '', ''],
])('stay keys of %o', (detail, visitCode, inpatientId) => {
  const keys = stayKeys(detail)
  expect(keys.visitCode).toBe(visitCode)
  expect(keys.inpatientId).toBe(inpatientId)
})

describe('groupRecords', () => {
  const tree = [
    { id: 1, templateName: '入院文书', children: [{ id: 11, templateName: '入院记录', docHtml: '<p/>' }] },
    { id: 2, templateName: '无正文', children: [{ id: 21, templateName: '空', docHtml: '' }] },
    { id: 3, templateName: '', docHtml: '<p/>' },
  ]
  const records: EmrRecord[] = [
    { id: 100, templateId: 11, templateName: '入院记录' },
    { id: 101, templateId: 11, templateName: '入院记录' },
    { id: 102, templateId: 99, docName: '旧模板病历', templateName: '旧' },
    { id: 103, templateId: 98, templateName: 'Old Note' },
  ]
  it('groups by parent, names the nameless, and gathers unknown templates last', () => {
    const templates = templatesOf(tree)
    expect(templates.map((t) => [t.id, t.group])).toEqual([
      [11, '入院文书'],
      [3, '(未分类)'],
    ])
    const groups = groupRecords(templates, records)
    expect(groups.map((g) => [g.title, g.count])).toEqual([
      ['入院文书', 2],
      ['(未分类)', 0],
      ['其他病历', 2],
    ])
    expect(groups[1].items[0].template.templateName).toBe('')
  })
  it('searches template names case-insensitively, 其他病历 by docName else templateName', () => {
    const groups = groupRecords(templatesOf(tree), records, 'old')
    expect(groups.map((g) => [g.title, g.count])).toEqual([
      ['入院文书', 0],
      ['(未分类)', 0],
      ['其他病历', 1],
    ])
    expect(groups[2].others?.map((r) => r.id)).toEqual([103])
  })
  it.each([
    [{ id: 1, docName: 'A', templateName: 'B' }, 'A'],
    [{ id: 1, templateName: 'B' }, 'B'],
    [{ id: 1 }, '病历'],
  ])('labels %o as %s', (r, label) => {
    expect(recordLabel(r)).toBe(label)
  })
})

it.each([
  [
    1,
    [{ name: '护理评估单', reason: '（模板无正文）' }],
    '已创建 1 份病历',
    '以下模板未创建成功：护理评估单（模板无正文）',
    '',
  ],
  [
    0,
    [
      { name: 'A', reason: '（病历主记录保存失败）' },
      { name: '12', reason: '（模板无正文）' },
    ],
    '',
    '以下模板未创建成功：A（病历主记录保存失败）、12（模板无正文）',
    '',
  ],
  [0, [], '', '', '创建病历失败'],
])('the report of %i created', (created, failures, success, warning, failed) => {
  expect(creationReport(created, failures)).toEqual({ success, warning, failed })
})
