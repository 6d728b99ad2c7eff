// The rows the diagnosis panel draws, made from the server's diagnosis and operation records.
import { toText } from '@/shell/utils/format'
import { admissionConditionLabels, ChineseDiagnosisType } from '@/records/constants/diagnosis'

type Source = Record<string, unknown>

const yesNo = (flag: unknown) => (String(flag) === '1' ? '是' : '否')
const conditionLabel = (code: unknown) => admissionConditionLabels[toText(code)] ?? '无'

export interface WesternRow {
  /** the server's id; the row number is drawn apart */
  id: string | number | undefined
  category: '西医诊断'
  primaryFlag: '是' | '否'
  name: string
  code: string
  admissionCondition: string
  infectionFlag: '是' | '否'
  infectionDesc: '是' | '否'
  /** 已上报 or 未上报 for infectious rows, else empty */
  reportStatus: '' | '已上报' | '未上报'
  infectiousType: unknown
  diagnosisDate: string
}

export interface ChineseRow {
  id: string | number | undefined
  category: '中医疾病' | '中医症候'
  diagnosisType: '主病' | '主证'
  name: string
  code: string
  admissionCondition: string
  diagnosisDate: string
}

export interface OperationRow {
  id: string | number | undefined
  operationDate: string
  operationName: string
  icdCode: string
  primaryFlag: '是' | '否'
  level: string
  surgeon: string
  surgeonId: unknown
  assistant1: string
  assistant1Id: unknown
  assistant2: string
  assistant2Id: unknown
  healingLevel: string
  anesthesiaType: string
  anesthetist: string
  anesthetistId: unknown
}

const idOf = (s: Source) =>
  typeof s.id === 'number' || (typeof s.id === 'string' && s.id !== '') ? s.id : undefined

export function toWesternRow(s: Source): WesternRow {
  const infectious = String(s.infectiousFlag) === '1'
  const flag = infectious ? '是' : '否'
  return {
    id: idOf(s),
    category: '西医诊断',
    primaryFlag: yesNo(s.primaryFlag),
    name: toText(s.diagnosisName),
    code: toText(s.icdCode),
    admissionCondition: conditionLabel(s.admissionCondition),
    infectionFlag: flag,
    infectionDesc: flag,
    reportStatus: infectious ? (String(s.reportStatus) === '1' ? '已上报' : '未上报') : '',
    infectiousType: s.infectiousType,
    diagnosisDate: toText(s.diagnosisTime),
  }
}

export function toChineseRow(s: Source): ChineseRow {
  const syndrome = String(s.diagnosisType) === String(ChineseDiagnosisType.SYNDROME)
  return {
    id: idOf(s),
    category: syndrome ? '中医症候' : '中医疾病',
    diagnosisType: syndrome ? '主证' : '主病',
    name: toText(s.diagnosisName),
    code: toText(s.icdCode),
    admissionCondition: conditionLabel(s.admissionCondition),
    diagnosisDate: toText(s.diagnosisTime),
  }
}

/** The disease first, its syndromes after it in their order. */
export const sortChineseRows = (rows: ChineseRow[]): ChineseRow[] => [
  ...rows.filter((r) => r.diagnosisType === '主病'),
  ...rows.filter((r) => r.diagnosisType !== '主病'),
]

export function toOperationRow(s: Source): OperationRow {
  return {
    id: idOf(s),
    operationDate: toText(s.operationDate),
    operationName: toText(s.operationName) || toText(s.diagnosisName),
    icdCode: toText(s.icdCode),
    primaryFlag: yesNo(s.primaryFlag),
    level: toText(s.operationLevel),
    surgeon: toText(s.surgeonName),
    surgeonId: s.surgeonId,
    assistant1: toText(s.assist1Name),
    assistant1Id: s.assist1Id,
    assistant2: toText(s.assist2Name),
    assistant2Id: s.assist2Id,
    healingLevel: toText(s.healingGrade),
    anesthesiaType: toText(s.anesthesiaType),
    anesthetist: toText(s.anesthesiaDoctor),
    anesthetistId: s.anesthesiaDoctorId,
  }
}

/** The row's look: infectious rows red, else the main diagnosis or operation blue. */
export function diagnosisRowClass(row: {
  infectionFlag?: string
  primaryFlag?: string
  diagnosisType?: string
}) {
  if (row.infectionFlag === '是') return 'diagnosis-row--infectious'
  if (row.primaryFlag === '是' || row.diagnosisType === '主病') return 'diagnosis-row--primary'
  return ''
}
