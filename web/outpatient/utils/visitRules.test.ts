import { describe, expect, it } from 'vitest'
import { emptySnapshots, type BlockSnapshots } from './visitAssembly'
import {
  diagnosisCodes,
  insuranceDiagnoses,
  mainItemCodes,
  uncodedCount,
  visitProblem,
  type RecordPart,
} from './visitRules'
import type { InfusionGroup, ServiceLine } from '@/outpatient/types'

const record = (over: Partial<RecordPart> = {}, content: Record<string, unknown> = {}): RecordPart => ({
  doctorId: '7',
  caseType: 1,
  caseContent: { chiefComplaint: '咳嗽', diagnosis: 'J00急性鼻咽炎', ...content },
  ...over,
})
const service = (count: unknown): ServiceLine =>
  ({ projectId: 1, count, countUnit: '次', executiveDeptId: '' }) as ServiceLine
const group = (over: Partial<InfusionGroup>, counts: unknown[]): InfusionGroup => ({
  approach: '静滴(ivgtt)',
  frequency: '1次/日(qd)',
  frequencyValue: 24,
  days: 1,
  list: counts.map((count) => ({ inventoryId: 1, count })) as InfusionGroup['list'],
  ...over,
})
const snaps = (fill: (s: BlockSnapshots) => void) => {
  const s = emptySnapshots()
  fill(s)
  return s
}

describe('visitProblem', () => {
  it.each<[string, RecordPart, BlockSnapshots, string | null]>([
    ['nothing missing', record(), emptySnapshots(), null],
    [
      'no doctor comes first',
      record({ doctorId: '' }, { chiefComplaint: '' }),
      emptySnapshots(),
      '请选择门诊医生',
    ],
    ['no chief complaint', record({}, { chiefComplaint: ' ' }), emptySnapshots(), '请输入门诊病历【主诉】'],
    [
      'Chinese record without 望闻问切',
      record({ caseType: 2 }),
      emptySnapshots(),
      '请输入门诊病历【望闻问切】',
    ],
    ['no diagnosis', record({}, { diagnosis: '' }), emptySnapshots(), '请输入门诊病历【诊断】'],
    [
      'second examination block, third line without count',
      record(),
      snaps((s) => {
        s.services.check = [
          { tableData: [service(1)] },
          { tableData: [service(1), service('2'), service('')] },
        ]
      }),
      '请输入医疗服务-检查第【3】行【数量】',
    ],
    [
      'a service count that is no number',
      record(),
      snaps((s) => (s.services.treat = [{ tableData: [service('abc')] }])),
      '请输入医疗服务-治疗第【1】行【数量】',
    ],
    [
      'western count 0 in the second block',
      record(),
      snaps((s) => {
        s.west = [{ tableData: [{ count: 1 }] }, { tableData: [{ count: 2 }, { count: 0 }] }]
      }),
      '请输入西药处方(2)第2行【总量】',
    ],
    [
      'infusion lines count across groups',
      record(),
      snaps((s) => (s.infusion = [{ tableData: [group({}, [1, 1]), group({ frequency: '' }, [1])] }])),
      '请输入输注处方(1)第3行【频次】',
    ],
    [
      'infusion approach before count',
      record(),
      snaps((s) => (s.infusion = [{ tableData: [group({ approach: '' }, [''])] }])),
      '请输入输注处方(1)第1行【输注方式】',
    ],
    [
      'infusion days',
      record(),
      snaps((s) => (s.infusion = [{ tableData: [group({ days: 0 }, [1])] }])),
      '请输入输注处方(1)第1行【天数】',
    ],
    [
      'an empty infusion group asks nothing',
      record(),
      snaps((s) => (s.infusion = [{ tableData: [group({ approach: '' }, [])] }])),
      null,
    ],
    [
      'Chinese dose count',
      record(),
      snaps((s) => (s.ch = [{ tableData: [], extendContent: { doseCount: 0, frequency: 'x' } }])),
      '请输入中药处方(1)【剂数】',
    ],
    [
      'Chinese frequency',
      record(),
      snaps((s) => (s.ch = [{ tableData: [], extendContent: { doseCount: 3 } }])),
      '请输入中药处方(1)【频次】',
    ],
    [
      'Chinese herb count',
      record(),
      snaps(
        (s) =>
          (s.ch = [
            { tableData: [{ count: 10 }, { count: '' }], extendContent: { doseCount: 3, frequency: 'x' } },
          ]),
      ),
      '请输入中药处方(1)第2项【总量】',
    ],
    [
      'external price, then times',
      record(),
      snaps(
        (s) =>
          (s.external = [
            {
              tableData: [
                { projectType: '1', acupointList: [] },
                { projectType: '2', projectId: 4, acupointList: [], count: 1, price: '0', days: 1 },
              ],
            },
          ]),
      ),
      '请输入外治处方(1)第2行【总价】',
    ],
    [
      'external times',
      record(),
      snaps(
        (s) =>
          (s.external = [
            {
              tableData: [
                { projectType: '2', projectId: 4, acupointList: [], count: 1, price: '5', days: '' },
              ],
            },
          ]),
      ),
      '请输入外治处方(1)第1行【次数】',
    ],
  ])('%s', (_name, r, s, message) => {
    expect(visitProblem(r, s)).toBe(message)
  })

  it('checks services before prescriptions', () => {
    const s = snaps((x) => {
      x.west = [{ tableData: [{ count: '' }] }]
      x.services.other = [{ tableData: [service(null)] }]
    })
    expect(visitProblem(record(), s)).toBe('请输入医疗服务-其他第【1】行【数量】')
  })
})

describe('insurance lines', () => {
  const lines = [
    { projectId: 1, chsCode: 'A' },
    { projectId: 2, chsCode: 'B', chsPayType: '3' },
    { projectId: 3, chsCode: 'A', chsPayType: 1 },
    { projectId: 4, chsCode: '' },
    { projectId: 5, chsPayType: 3 },
    { frequency: 'qd', approach: '静滴' },
  ]
  it('reviews coded lines except those marked 3, duplicates kept', () => {
    expect(mainItemCodes(lines)).toEqual(['A', 'A'])
    expect(mainItemCodes([{ projectId: 2, chsCode: 'B', chsPayType: 3 }])).toEqual([])
  })
  it('counts ordered lines without a code, not those marked 3 nor usage-only entries', () => {
    expect(uncodedCount(lines)).toBe(1)
  })
})

describe('insuranceDiagnoses', () => {
  const content = {
    diagnoseList: [
      { diagnoseCode: 'J00', diagnoseName: '急性鼻咽炎' },
      { diagnoseCode: '', diagnoseName: '无码' },
    ],
    syndromeList: [{ diagnoseCode: 'B01', diagnoseName: '风寒证' }],
  }
  it('puts diseases before syndromes, the first main, numbered from 1', () => {
    const list = insuranceDiagnoses(content, { deptCode: 'D1', doctorCode: 'U9' }, '2026-12-16 08:00:00')
    expect(list.map((d) => [d.diagCode, d.diagType, d.diagSrtNo])).toEqual([
      ['J00', '1', 1],
      ['B01', '2', 2],
    ])
    expect(list[1]).toMatchObject({
      diagName: '风寒证',
      diagTime: '2026-12-16 08:00:00',
      diagDept: 'D1',
      diseDorNo: 'U9',
      valiFlag: '1',
    })
    expect(diagnosisCodes(content)).toEqual(['J00', 'B01'])
  })
  it('gives nothing without coded diagnoses', () => {
    expect(insuranceDiagnoses({}, { deptCode: '', doctorCode: '' }, 'now')).toEqual([])
  })
})
