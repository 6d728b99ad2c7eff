// The checks a visit passes before it is saved, and what the insurance is told about it: the lines
// under review, the lines without an insurance code and the diagnoses of the upload.
import { SERVICE_BLOCKS, SERVICE_BLOCK_KINDS } from '@/outpatient/constants/serviceBlocks'
import { isCountMissing } from '@/outpatient/utils/prescriptionRules'
import { CHINESE } from '@/outpatient/components/record/recordFields'
import {
  CHS_PAY_UNREVIEWED,
  type AssembledLine,
  type CaseContent,
  type DiagnosisEntry,
} from '@/outpatient/types'
import type { BlockSnapshots } from './visitAssembly'

const blank = (v: unknown): boolean => v === undefined || v === null || String(v).trim() === ''

export interface RecordPart {
  doctorId: string
  caseType: number
  caseContent: CaseContent
}

/** The message of the first thing missing before the visit may be saved, or null. */
export function visitProblem(record: RecordPart, s: BlockSnapshots): string | null {
  const c = record.caseContent
  if (blank(record.doctorId)) return '请选择门诊医生'
  if (blank(c.chiefComplaint)) return '请输入门诊病历【主诉】'
  if (record.caseType === CHINESE && blank(c.chineseExamination)) return '请输入门诊病历【望闻问切】'
  if (blank(c.diagnosis) && !(c.diagnoseList ?? []).length) return '请输入门诊病历【诊断】'

  for (const kind of SERVICE_BLOCK_KINDS) {
    const title = SERVICE_BLOCKS[kind].title
    for (const block of s.services[kind]) {
      const n = block.tableData.findIndex((l) => isCountMissing(l.count))
      if (n >= 0) return `请输入医疗服务-${title}第【${n + 1}】行【数量】`
    }
  }

  for (const [b, block] of s.west.entries()) {
    const n = block.tableData.findIndex((l) => isCountMissing(l.count))
    if (n >= 0) return `请输入西药处方(${b + 1})第${n + 1}行【总量】`
  }

  for (const [b, block] of s.infusion.entries()) {
    let n = 0
    for (const group of block.tableData) {
      for (const line of group.list) {
        n += 1
        const at = `请输入输注处方(${b + 1})第${n}行`
        if (blank(group.approach)) return `${at}【输注方式】`
        if (blank(group.frequency)) return `${at}【频次】`
        if (isCountMissing(group.days)) return `${at}【天数】`
        if (isCountMissing(line.count)) return `${at}【总量】`
      }
    }
  }

  for (const [b, block] of s.ch.entries()) {
    const at = `请输入中药处方(${b + 1})`
    if (isCountMissing(block.extendContent.doseCount)) return `${at}【剂数】`
    if (blank(block.extendContent.frequency)) return `${at}【频次】`
    const n = block.tableData.findIndex((l) => isCountMissing(l.count))
    if (n >= 0) return `${at}第${n + 1}项【总量】`
  }

  for (const [b, block] of s.external.entries()) {
    for (const [n, row] of block.tableData.entries()) {
      // A row whose item was never chosen is not sent, so it asks for nothing.
      if (!row.inventoryId && !row.projectId) continue
      const at = `请输入外治处方(${b + 1})第${n + 1}行`
      if (isCountMissing(row.count)) return `${at}【数量】`
      if (isCountMissing(row.price)) return `${at}【总价】`
      if (isCountMissing(row.days)) return `${at}【次数】`
    }
  }
  return null
}

const reviewed = (line: { chsPayType?: unknown }) => String(line.chsPayType ?? '') !== CHS_PAY_UNREVIEWED

/** The lines the rule check reviews: those with an insurance code, except the ones marked 3. */
export const linesUnderReview = (lines: readonly AssembledLine[]): AssembledLine[] =>
  lines.filter((l) => !blank(l.chsCode) && reviewed(l))

/** The codes of the lines under review, in order, duplicates kept. */
export const mainItemCodes = (lines: readonly AssembledLine[]): string[] =>
  linesUnderReview(lines).map((l) => String(l.chsCode))

/** The ordered lines that lack an insurance code (lines marked 3 are not counted). */
export const uncodedCount = (lines: readonly AssembledLine[]): number =>
  lines.filter((l) => (l.projectId || l.inventoryId) && blank(l.chsCode) && reviewed(l)).length

/** The record's coded diagnoses: the western diseases, then the syndromes. */
export const diagnosisCodes = (c: CaseContent): string[] =>
  [...(c.diagnoseList ?? []), ...(c.syndromeList ?? [])]
    .map((d: DiagnosisEntry) => d.diagnoseCode)
    .filter((code) => !blank(code))

export interface DiseInfo {
  diagCode: string
  diagName: string
  diagType: '1' | '2'
  diagSrtNo: number
  diagTime: string
  diagDept: string
  diseDorNo: string
  valiFlag: '1'
}

/** The diagnoses of the insurance upload: the first is the main one ("1"), the rest "2". */
export function insuranceDiagnoses(
  c: CaseContent,
  place: { deptCode: string; doctorCode: string },
  now: string,
): DiseInfo[] {
  return [...(c.diagnoseList ?? []), ...(c.syndromeList ?? [])]
    .filter((d) => !blank(d.diagnoseCode))
    .map((d, i) => ({
      diagCode: d.diagnoseCode,
      diagName: d.diagnoseName,
      diagType: i === 0 ? '1' : '2',
      diagSrtNo: i + 1,
      diagTime: now,
      diagDept: place.deptCode,
      diseDorNo: place.doctorCode,
      valiFlag: '1',
    }))
}
