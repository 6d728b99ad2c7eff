import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { InsuredPerson } from '@/insurance/types'

const api = vi.hoisted(() => ({
  authECertificate: vi.fn(),
  readSocialSecurityCard: vi.fn(),
  getPsnInfoApi: vi.fn(),
  getPsnPriorityInfoApi: vi.fn(),
  queryPsnFixMedIn: vi.fn(),
  postQueryPsnOpspRegApi: vi.fn(),
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), warning: vi.fn(), success: vi.fn() }))
vi.mock('@/insurance/api/atomic', () => api)
vi.mock('@/shell/utils/clickThrottle', () => ({ clickThrottle: () => true }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { ...ui, info: vi.fn() },
}))

import { useInsuredPerson } from './useInsuredPerson'

const NAME = '李秀兰'
const CERTNO = '610103197811032026'
const PSN_NO = '61000006000000005678'
const ECODE = '61010000202612150000000000000002'
const person = {
  baseinfo: {
    psn_no: PSN_NO,
    psn_name: NAME,
    certno: CERTNO,
    psn_cert_type: '01',
    gend: '2',
    brdy: '1978-11-03',
  },
  insuinfo: [
    { insutype: '390', psn_type: '16', insuplc_admdvs: '610100', cvlserv_flag: '0' },
    { insutype: '391', psn_type: '16', insuplc_admdvs: '610400', cvlserv_flag: '0' },
  ],
  idetinfo: [],
}
const ok = (result: unknown) => Promise.resolve({ code: 200, message: '', result })

let logged: string[] = []
function setup() {
  const events = { confirm: vi.fn(), close: vi.fn() }
  return { p: useInsuredPerson(events), events }
}
const confirmed = (events: { confirm: ReturnType<typeof vi.fn> }) =>
  events.confirm.mock.calls[0][0] as InsuredPerson

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.clear()
  logged = []
  vi.spyOn(console, 'info').mockImplementation((...args: unknown[]) => void logged.push(args.join(' ')))
  api.authECertificate.mockResolvedValue(ECODE)
  api.getPsnInfoApi.mockImplementation(() => ok(person))
  api.postQueryPsnOpspRegApi.mockImplementation(() =>
    ok({ feedetail: [{ opsp_dise_code: 'M03900', opsp_dise_name: '高血压' }] }),
  )
})
afterEach(() => vi.restoreAllMocks())

describe('useInsuredPerson', () => {
  it('confirms the selected row, stores its place, and resets', async () => {
    const { p, events } = setup()
    await p.readCertificate()
    expect(api.getPsnInfoApi).toHaveBeenCalledWith({ mdtrt_cert_type: '01', mdtrt_cert_no: ECODE })
    await p.queryOpspReg()
    p.select(p.insuRows.value[1])
    p.confirm()
    expect(confirmed(events)).toMatchObject({
      insutype: '391',
      insuplc_admdvs: '610400',
      psn_no: PSN_NO,
      psn_name: NAME,
      mdtrt_cert_type: '01',
      mdtrt_cert_no: ECODE,
      psnOpspRegs: [{ opsp_dise_code: 'M03900' }],
    })
    expect(JSON.parse(sessionStorage.getItem('INSUPLC_ADMDVS') ?? 'null')).toBe('610400')
    expect(events.close).toHaveBeenCalled()
    expect(p.insuRows.value).toEqual([])
    expect(p.baseInfo.value).toEqual({})
    expect(p.form.mdtrt_cert_no).toBe('')
  })

  it('confirms the first row when none is selected; a double click confirms its row', async () => {
    const first = setup()
    await first.p.readCertificate()
    first.p.confirm()
    expect(confirmed(first.events)).toMatchObject({
      insutype: '390',
      insuplc_admdvs: '610100',
      psnOpspRegs: [],
    })

    const second = setup()
    await second.p.readCertificate()
    second.p.confirm(second.p.insuRows.value[1])
    expect(confirmed(second.events).insuplc_admdvs).toBe('610400')
  })

  it('OK and the tab queries before a query warn and keep the dialog open', async () => {
    const { p, events } = setup()
    p.confirm()
    await p.queryPriority()
    await p.queryFixMedIn()
    await p.queryOpspReg()
    expect(ui.warning.mock.calls.map((c) => c[0] as string)).toEqual(Array(4).fill('请先查询参保信息'))
    expect(events.confirm).not.toHaveBeenCalled()
    expect(events.close).not.toHaveBeenCalled()
    expect(sessionStorage.getItem('INSUPLC_ADMDVS')).toBeNull()
  })

  it('asks the treatment query for each missing field in turn', async () => {
    const { p } = setup()
    await p.readCertificate()
    ui.warning.mockClear()
    await p.queryPriority()
    p.priorityForm.insutype = '390'
    await p.queryPriority()
    p.priorityForm.med_type = '11'
    await p.queryPriority()
    expect(ui.warning.mock.calls.map((c) => c[0] as string)).toEqual([
      '请选择险种类型',
      '请选择医疗类别',
      '请选择开始时间',
    ])
    expect(api.getPsnPriorityInfoApi).not.toHaveBeenCalled()
  })

  it('masks names, ID and voucher numbers in every console line and keeps the tags', async () => {
    const { p } = setup()
    p.form.mdtrt_cert_type = '02'
    p.form.certno = CERTNO
    p.form.psn_name = NAME
    await p.read()
    await p.queryOpspReg()
    p.confirm()
    const tags = [
      '【医保-人员信息查询接口入参】>>',
      '【医保-人员信息查询接口响应】>>',
      '【医保-人员慢特病备案查询接口入参】>>',
      '【医保-慢特病备案查询接口响应】>>',
      'psnInfo>>',
    ]
    for (const tag of tags) expect(logged.some((line) => line.startsWith(tag))).toBe(true)
    for (const line of logged) {
      for (const secret of [NAME, CERTNO, PSN_NO]) expect(line).not.toContain(secret)
    }
    expect(api.getPsnInfoApi.mock.calls[0][0]).toMatchObject({ mdtrt_cert_type: '02', mdtrt_cert_no: CERTNO })
  })

  it.each([
    ['the voucher', 'readCertificate', '医保电子凭证读取异常，请稍后再试'],
    ['the card', 'readCard', '社保卡读取异常，请稍后再试'],
  ] as const)('a failed query after reading %s ends busy with its message', async (_n, reading, message) => {
    api.readSocialSecurityCard.mockResolvedValue('K61010056789')
    api.getPsnInfoApi.mockRejectedValue(new Error('Network Error'))
    const { p } = setup()
    await p[reading]()
    expect(ui.error).toHaveBeenCalledWith(message)
    expect(p.busy.value).toBe(false)
  })

  it('a reading without a number stops before the query; the ID query needs a number', async () => {
    api.authECertificate.mockResolvedValue(null)
    const { p } = setup()
    await p.readCertificate()
    p.form.mdtrt_cert_type = '02'
    await p.read()
    expect(ui.warning).toHaveBeenCalledWith('请输入身份证')
    expect(api.getPsnInfoApi).not.toHaveBeenCalled()
    expect(p.busy.value).toBe(false)
  })
})
