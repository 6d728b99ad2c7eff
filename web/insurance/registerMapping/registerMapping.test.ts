import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AxiosError, AxiosHeaders } from 'axios'

const wire = vi.hoisted(() => ({ sendChsAction: vi.fn(), get: vi.fn(), post: vi.fn() }))
vi.mock('@/insurance/api/medicalWS', () => ({ sendChsAction: wire.sendChsAction }))
vi.mock('@/insurance/api/chsHttpClient', () => ({ chsHttpClient: { get: wire.get, post: wire.post } }))

import {
  ChsChannelUnavailableError,
  ChsConcurrentStepError,
  ChsPreconditionError,
  ChsSceneMismatchError,
  ChsSettleErrorCatalog,
  createChsSettleChannel,
  createLocalWsChannel,
  createMockChannel,
  generateRegistrationId,
  getChsSettleError,
  getSettleScene,
  hasInsuredPerson,
  normalizeStepResult,
  resolveMedType,
  resolveSettleScene,
  toChsDeptDoctor,
  useChsSettleSteps,
  withScene,
  type ChsSettleChannel,
} from '@/insurance/registerMapping'
import { setSessionItem, SessionKey } from '@/shell/session'

beforeEach(() => {
  sessionStorage.clear()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => vi.unstubAllEnvs())

function httpError(status?: number, data?: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() }
  const response =
    status === undefined ? undefined : { status, statusText: '', data, headers: {}, config: config as any }
  return new AxiosError('failed', 'ERR', config as any, {}, response as any)
}

describe('scene decision', () => {
  it.each([
    [{ merchantType: 2, medicalType: 1 }, 'PHARMACY', 'MERCHANT_TYPE', 0],
    [{ merchantType: '9', settleType: 2 }, 'CLINIC', 'SETTLE_TYPE', 1],
    [{ merchantType: ' 3 ' }, 'HOSPITAL', 'MERCHANT_TYPE', 0],
    [{ merchantType: '', medicalType: '2' }, 'PHARMACY', 'FIXMEDINS_TYPE', 0],
    [{ medicalType: 5, settleType: 1 }, 'PHARMACY', 'SETTLE_TYPE', 1],
    [{}, 'CLINIC', 'DEFAULT', 1],
  ])('%j gives %s from %s', (input, scene, source, warnings) => {
    const d = resolveSettleScene(input)
    expect(d).toMatchObject({ scene, source, matched: source !== 'DEFAULT' })
    expect(d.warnings).toHaveLength(warnings)
  })

  it('writes the warnings it makes exactly', () => {
    expect(resolveSettleScene({ merchantType: '9', settleType: 2 }).warnings).toEqual([
      '[SettleScene] MERCHANT_TYPE 字典值 "9" 未配置映射，已跳过',
    ])
    expect(resolveSettleScene({}).warnings).toEqual(['[SettleScene] 机构配置无法判定场景，回退默认值 CLINIC'])
    expect(withScene({ registrationId: 'R' }, 'PHARMACY')).toEqual({ registrationId: 'R', scene: 'PHARMACY' })
  })

  it('reads the session in order and warns about the fallback once however often', () => {
    expect(getSettleScene()).toBe('CLINIC')
    expect(getSettleScene()).toBe('CLINIC')
    expect(
      vi.mocked(console.warn).mock.calls.filter((c) => String(c[0]).includes('回退默认值')),
    ).toHaveLength(1)

    setSessionItem(SessionKey.USER_INFO, { userInfo: { hiType: 2 }, storeList: [{ organizationType: 3 }] })
    expect(getSettleScene()).toBe('HOSPITAL')
    setSessionItem(SessionKey.MERCHANT_SHOPS, { id: 1, organizationType: '  ', merchantType: 1 })
    expect(getSettleScene()).toBe('CLINIC')
    sessionStorage.setItem(SessionKey.MERCHANT_SHOPS, '{not json')
    expect(getSettleScene()).toBe('HOSPITAL')
  })
})

describe('step results', () => {
  it.each([
    [{ code: 200 }, { code: '0', message: '', result: {} }],
    [
      { code: '200', message: 'ok', result: { a: 1 } },
      { code: '0', message: 'ok', result: { a: 1 } },
    ],
    [{}, { code: '0', message: '', result: {} }],
    [
      { code: 'CHS_SETTLE_PRECONDITION', result: null },
      {
        code: 'CHS_SETTLE_PRECONDITION',
        message: '',
        result: { failedStep: '', completedSteps: [] },
        failedStep: '',
        completedSteps: [],
      },
    ],
    [
      { code: 'X', message: 5, result: { failedStep: 'SETTLE', completedSteps: ['REGISTER'] } },
      {
        code: 'X',
        message: '',
        result: { failedStep: 'SETTLE', completedSteps: ['REGISTER'] },
        failedStep: 'SETTLE',
        completedSteps: ['REGISTER'],
      },
    ],
  ])('%j', (answer, normalised) => {
    expect(normalizeStepResult(answer)).toEqual(normalised)
  })

  it('looks codes up in the catalogue', () => {
    expect(getChsSettleError('CHS_SETTLE_TIMEOUT_UNKNOWN')).toMatchObject({
      status: 504,
      retry: 'CAUTION',
      hint: '必须先查询结算状态，不得直接重发结算',
    })
    expect(getChsSettleError('CHS_CHANNEL_HTTP_UNAVAILABLE')).toMatchObject({
      status: 503,
      retry: 'YES',
      message: '医保本机中台不可达',
    })
    expect(getChsSettleError('0')).toBeUndefined()
    expect(getChsSettleError('toString')).toBeUndefined()
    expect(Object.keys(ChsSettleErrorCatalog)).toHaveLength(29)
  })
})

describe('mock channel', () => {
  it('walks the machine and keeps the completed steps in order', async () => {
    const ch = createMockChannel({ amountResolver: (ids) => ids.length * 10 })
    const p = { registrationId: 'R1', scene: 'CLINIC' } as const
    await ch.register({ ...p, psnInfo: { psnNo: 'P1', psnName: '张三' }, iptOtpNo: 'MZ1' })
    await ch.mdtrtInfoUp({ ...p, diseinfo: [] })
    expect((await ch.feeDetailUp({ ...p, selectedItemIds: [1, 2] })).result).toEqual({
      chrgBchno: 'MOCK-BCHNO-R1',
      feedetlSn: ['MOCK-SN-1', 'MOCK-SN-2'],
      medfeeSumamt: 20,
    })
    expect((await ch.preSettle(p)).result.medfeeSumamt).toBe(20)
    expect((await ch.settle(p)).result.setlId).toBe('MOCK-SETL-R1')
    expect((await ch.settleCancel(p)).result).toEqual({ canceled: true, orginSettleId: 'MOCK-SETL-R1' })
    await ch.context(p)
    const ctx = (await ch.context(p)).result
    expect(ctx.status).toBe('PRE_SETTLED')
    expect(ctx.completedSteps).toEqual([
      'REGISTER',
      'MDRT_INFO',
      'FEE_DETAIL',
      'PRE_SETTLE',
      'SETTLE',
      'SETTLE_CANCEL',
    ])
  })

  it('refuses a step in the wrong status', async () => {
    const ch = createMockChannel()
    const p = { registrationId: 'R2', psnInfo: { psnNo: 'P' } }
    await ch.register(p)
    const error = await ch.register(p).catch((e) => e)
    expect(error).toBeInstanceOf(ChsPreconditionError)
    expect(error).toMatchObject({ expectedStatus: 'INIT', actualStatus: 'CHS_REGISTERED' })
    expect(error.message).toBe('医保步骤 REGISTER 前置状态不满足：期望 INIT，实际 CHS_REGISTERED')
  })
})

describe('LOCAL_WS channel', () => {
  beforeEach(() => {
    wire.sendChsAction.mockReset()
    wire.get.mockReset()
    wire.post.mockReset()
  })

  it('goes straight to HTTP by default, with query parameters for the context', async () => {
    wire.get.mockResolvedValue({ code: '0', result: { status: 'INIT' } })
    wire.post.mockResolvedValue({ code: 200, result: {} })
    const ch = createLocalWsChannel(false)
    await ch.context({ registrationId: 'R' })
    expect(wire.get).toHaveBeenCalledWith('/chs/api/settle/outpatient/context', {
      params: { registrationId: 'R' },
    })
    await ch.registerCancel({ registrationId: 'R' })
    expect(wire.post).toHaveBeenCalledWith('/chs/api/settle/outpatient/register/cancel', {
      registrationId: 'R',
    })
    expect(ch.getLastTransport!()).toMatchObject({
      transport: 'HTTP',
      fallbackReason: '按环境配置直接使用同机接口',
    })
    expect(wire.sendChsAction).not.toHaveBeenCalled()
  })

  it('sends cancellations over the socket as settleCancel with the kind', async () => {
    wire.sendChsAction.mockResolvedValue({ code: 'CHS_CANCEL_PRECONDITION', message: 'm', result: {} })
    const ch = createLocalWsChannel(true)
    const r = await ch.feeDetailUpCancel({ registrationId: 'R' })
    expect(wire.sendChsAction).toHaveBeenCalledWith('settleCancel', {
      registrationId: 'R',
      cancelType: 'FEE_DETAIL',
    })
    expect(r.code).toBe('CHS_CANCEL_PRECONDITION')
    expect(ch.getLastTransport!()).toEqual({
      step: 'FEE_DETAIL_CANCEL',
      transport: 'WS',
      action: 'settleCancel',
    })
  })

  it('falls back to HTTP after a socket failure and warns once per reason', async () => {
    wire.sendChsAction.mockRejectedValue(new Error('x'.repeat(250)))
    wire.post.mockResolvedValue({ code: '0', result: { mdtrtId: 'M' } })
    const ch = createLocalWsChannel(true)
    await ch.register({ registrationId: 'R' })
    await ch.register({ registrationId: 'R' })
    expect(ch.getLastTransport!()?.fallbackReason).toBe(`${'x'.repeat(200)}…`)
    expect(
      vi.mocked(console.warn).mock.calls.filter((c) => String(c[0]).startsWith('[医保通道]')),
    ).toHaveLength(1)
  })

  it.each([
    [
      'an envelope in a failed answer is the answer',
      false,
      httpError(500, { code: 'CHS_SETTLE_BIZ_REJECT', message: '余额不足' }),
      'CHS_SETTLE_BIZ_REJECT',
      '余额不足',
    ],
    ['no answer at all', false, httpError(), 'CHS_CHANNEL_HTTP_UNAVAILABLE', '医保本机中台不可达'],
    ['no answer after the socket', true, httpError(), 'CHS_CHANNEL_HTTP_UNAVAILABLE', '医保本机中台不可达'],
    [
      'an answer without an envelope after the socket',
      true,
      httpError(502, '<html>'),
      'CHS_CHANNEL_WS_FALLBACK_FAILED',
      '医保本机连接不可用，同机备用接口也调用失败',
    ],
  ])('%s', async (_, ws, error, code, message) => {
    wire.sendChsAction.mockResolvedValue({ code: 'CHS_CHANNEL_HTTP_UNAVAILABLE' })
    wire.post.mockRejectedValue(error)
    const r = await createLocalWsChannel(ws).settle({ registrationId: 'R' })
    expect(r).toMatchObject({ code, message, failedStep: code.startsWith('CHS_CHANNEL') ? 'SETTLE' : '' })
  })

  it('refuses to make a channel for a hospital, and obeys the development override', () => {
    expect(() => createChsSettleChannel('HOSPITAL')).toThrow(ChsChannelUnavailableError)
    expect(() => createChsSettleChannel('HOSPITAL')).toThrow(
      '医保通道 HIS_BACKEND 尚未注册实现，请检查接入配置',
    )
    expect(createChsSettleChannel('CLINIC').kind).toBe('LOCAL_WS')
    vi.stubEnv('VITE_CHS_CHANNEL', ' mock ')
    expect(createChsSettleChannel('HOSPITAL').kind).toBe('MOCK')
  })
})

describe('step runner', () => {
  it('stamps the scene, allows one step at a time and keeps the failure', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOPS, { id: 1, organizationType: 2 })
    let release: (v: any) => void = () => {}
    const channel = {
      register: vi.fn(() => new Promise((r) => (release = r))),
      preSettle: vi.fn(async () => ({
        code: 'CHS_PRE_SETTLE_PRECONDITION',
        message: '',
        result: {},
        failedStep: 'PRE_SETTLE',
        completedSteps: ['REGISTER'],
      })),
    } as unknown as ChsSettleChannel
    const runner = useChsSettleSteps({ channel })
    const first = runner.register({ registrationId: 'R' })
    expect(runner.state).toMatchObject({ pending: true, runningStep: 'REGISTER', isIdle: false })
    await expect(runner.preSettle({ registrationId: 'R' })).rejects.toBeInstanceOf(ChsConcurrentStepError)
    release({ code: '0', message: '', result: {} })
    await first
    expect(channel.register).toHaveBeenCalledWith({ registrationId: 'R', scene: 'PHARMACY' })
    expect(runner.state.pending).toBe(false)
    await runner.preSettle({ registrationId: 'R' })
    expect(runner.state).toMatchObject({ lastFailedStep: 'PRE_SETTLE', completedSteps: ['REGISTER'] })
  })

  it('refuses a context of another scene and keeps a thrown error', async () => {
    const channel = {
      context: vi.fn(async () => ({
        code: '0',
        message: '',
        result: { scene: 'PHARMACY', completedSteps: [] },
      })),
      settle: vi.fn(async () => {
        throw new Error('boom')
      }),
    } as unknown as ChsSettleChannel
    const runner = useChsSettleSteps({ channel })
    await expect(runner.context({ registrationId: 'R' })).rejects.toThrow(ChsSceneMismatchError)
    await expect(runner.settle({})).rejects.toThrow('boom')
    expect(runner.state.lastFailedStep).toBe('SETTLE')
    expect((runner.state.lastError as Error).message).toBe('boom')
  })

  it('takes the completed steps and the failed step from a context', async () => {
    const channel = createMockChannel()
    const runner = useChsSettleSteps({ channel })
    await runner.register({ registrationId: 'R', psnInfo: { psnNo: 'P' } })
    await runner.context({ registrationId: 'R' })
    expect(runner.state.lastContext?.status).toBe('CHS_REGISTERED')
    expect(runner.state.completedSteps).toEqual(['REGISTER'])
  })
})

describe('helpers', () => {
  it.each([
    ['急诊专家门诊', '13'],
    ['专家门诊', '12'],
    ['免费门诊', '11'],
    ['', '11'],
    [undefined, '11'],
  ])('resolveMedType(%j) is %s', (t, v) => expect(resolveMedType(t)).toBe(v))

  it('makes registration ids, department and doctor codes, and checks the person', () => {
    expect(generateRegistrationId()).toMatch(/^REG\d{13}\d{3}$/)
    expect(toChsDeptDoctor({ code: 0, departmentName: '内科' }, { id: 7, userName: '李' })).toEqual({
      deptCode: '0',
      deptName: '内科',
      atddrNo: '7',
      drName: '李',
    })
    expect(toChsDeptDoctor(null, { atddrNo: null, userCode: 'D1' })).toEqual({
      deptCode: '',
      deptName: '',
      atddrNo: 'D1',
      drName: '',
    })
    expect(hasInsuredPerson({ psnNo: 'P', psnName: '' })).toBe(false)
    expect(hasInsuredPerson({ psnNo: 'P', psnName: '张' })).toBe(true)
  })
})
