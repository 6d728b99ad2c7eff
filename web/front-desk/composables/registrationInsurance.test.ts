import { beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({
  confirm: vi.fn(),
  success: vi.fn(),
  info: vi.fn(),
  error: vi.fn(),
  warning: vi.fn(),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessageBox: { confirm: ui.confirm },
  ElMessage: { success: ui.success, info: ui.info, error: ui.error, warning: ui.warning },
}))
const api = vi.hoisted(() => ({ save: vi.fn(), cancel: vi.fn() }))
vi.mock('@/front-desk/api/registration', () => ({
  saveRegistration: api.save,
  cancelRegistration: api.cancel,
}))

import { useChsSettleSteps, type ChsSettleChannel, type ChsStepResult } from '@/insurance/registerMapping'
import type { Registration } from '@/front-desk/types'
import {
  cancelWithInsurance,
  saveInsured,
  useInsuranceStatuses,
  type SettleRunner,
} from './registrationInsurance'
import { toPsnInfo } from './registerRules'

type Answer = ChsStepResult<Record<string, unknown>>
const answer = (code: string, result: Record<string, unknown> = {}, message = ''): Answer => ({
  code,
  message,
  result,
})

/** A channel whose steps answer what each test gives them, recording what was asked. */
function channel(steps: Partial<Record<keyof ChsSettleChannel, (p: Record<string, unknown>) => unknown>>) {
  const asked: [string, Record<string, unknown>][] = []
  const ch = {} as Record<string, unknown>
  for (const op of ['context', 'register', 'registerCancel'] as const) {
    ch[op] = (payload: Record<string, unknown>) => {
      asked.push([op, payload])
      const step = steps[op]
      return Promise.resolve(step ? step(payload) : answer('0'))
    }
  }
  const runner: SettleRunner = useChsSettleSteps({ channel: ch as unknown as ChsSettleChannel })
  return { runner: () => runner, asked, ops: () => asked.map(([op]) => op) }
}

const form = (): Registration => ({
  patient: { name: '刘芳', idType: '01', idCard: '110101198504124528' },
  registration: { clinicType: '急诊专家门诊', departmentId: 7, doctorId: 9, visitStatus: 1 },
  agent: {},
})
const person = toPsnInfo({ psn_no: 'P1', psn_name: '刘芳', insutype: '310' })
const saved = { code: 200, message: '挂号成功', result: { id: 41 } }

beforeEach(() => {
  vi.clearAllMocks()
  api.save.mockResolvedValue(saved)
  api.cancel.mockResolvedValue({ code: 200, message: '退号成功', result: null })
})

describe('the insured save', () => {
  it('saves with the generated code, then registers the same code with the insurance', async () => {
    const ch = channel({})
    const ok = await saveInsured({
      form: form(),
      person,
      department: { id: 7, departmentName: '内科' },
      doctor: { id: 9, userName: '张医生' },
      runner: ch.runner,
    })
    expect(ok).toBe(true)
    const body = api.save.mock.calls[0][0] as Registration
    expect(body.registration.code).toMatch(/^REG\d{16}$/)
    const [op, payload] = ch.asked[0]
    expect(op).toBe('register')
    expect(payload).toMatchObject({
      registrationId: '41',
      iptOtpNo: body.registration.code,
      registrationCode: body.registration.code,
      psnInfo: person,
      medType: '13',
      deptCode: '7',
      deptName: '内科',
      atddrNo: '9',
      drName: '张医生',
      caty: '1',
    })
    expect(payload.begntime).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/)
    expect(api.cancel).not.toHaveBeenCalled()
    expect(ui.success).toHaveBeenCalledWith('医保挂号成功')
  })

  it('without an insured person nothing is saved', async () => {
    const ch = channel({})
    expect(
      await saveInsured({ form: form(), person: toPsnInfo({ psn_name: '刘芳' }), runner: ch.runner }),
    ).toBe(false)
    expect(ui.warning).toHaveBeenCalledWith('请先读卡或查询参保人')
    expect(api.save).not.toHaveBeenCalled()
  })

  it.each([
    [{ code: 500, message: '登记号已存在', result: null }, '登记号已存在'],
    [{ code: 200, message: '', result: {} }, '挂号保存失败'],
  ])('a save answered %j stops before the insurance with %j', async (res, message) => {
    api.save.mockResolvedValue(res)
    const ch = channel({})
    expect(await saveInsured({ form: form(), person, runner: ch.runner })).toBe(false)
    expect(ui.error).toHaveBeenCalledWith(message)
    expect(ch.asked).toEqual([])
  })

  it('a refused insurance registration cancels the saved one, even when that cancel fails', async () => {
    const ch = channel({
      register: () => answer('CHS_REGISTER_BIZ_REJECT', {}, '医保挂号被医保侧拒绝：停保'),
    })
    api.cancel.mockRejectedValue(new Error('network'))
    expect(await saveInsured({ form: form(), person, runner: ch.runner })).toBe(false)
    expect(api.cancel).toHaveBeenCalledWith('41')
    expect(ui.error).toHaveBeenCalledWith('医保挂号被医保侧拒绝：停保')
  })

  it('a repeat answered with the first result keeps the registration', async () => {
    const ch = channel({ register: () => answer('CHS_REGISTER_IDEMPOTENT', { mdtrtId: 'M1' }) })
    expect(await saveInsured({ form: form(), person, runner: ch.runner })).toBe(true)
    expect(api.cancel).not.toHaveBeenCalled()
    expect(ui.success).toHaveBeenCalledWith('医保挂号成功')
  })

  it.each([
    ['registered after all: kept', answer('0', { status: 'CHS_REGISTERED' }), true],
    ['not registered: cancelled', answer('0', { status: 'INIT' }), false],
    ['context unreadable: cancelled', answer('CHS_CHANNEL_HTTP_UNAVAILABLE'), false],
  ])('a timeout with the result unknown reads the context first, %s', async (_, context, kept) => {
    const ch = channel({
      register: () => answer('CHS_REGISTER_TIMEOUT_UNKNOWN', {}, '医保挂号超时，结果尚未确认'),
      context: () => context,
    })
    expect(await saveInsured({ form: form(), person, runner: ch.runner })).toBe(kept)
    expect(ch.ops()).toEqual(['register', 'context'])
    expect(api.cancel).toHaveBeenCalledTimes(kept ? 0 : 1)
  })

  it('a runner already busy cancels the saved registration and shows the runner message', async () => {
    let release = () => {}
    // The status reading's context is in flight: the register step must refuse to run beside it.
    const busy = channel({ context: () => new Promise((r) => (release = () => r(answer('0')))) })
    void busy.runner().context({ registrationId: 'x' })
    expect(await saveInsured({ form: form(), person, runner: busy.runner })).toBe(false)
    release()
    expect(api.cancel).toHaveBeenCalledWith('41')
    expect(ui.error).toHaveBeenCalledWith('医保步骤 REGISTER 正在执行，请等待当前步骤结束')
  })
})

describe('退号', () => {
  const row = { id: 41, status: 0 as const }
  const reload = vi.fn()

  beforeEach(() => ui.confirm.mockResolvedValue('confirm'))

  it('declined: says 取消退号 and sends nothing', async () => {
    ui.confirm.mockImplementationOnce(() => Promise.reject(new Error('cancel')))
    const ch = channel({})
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ui.info).toHaveBeenCalledWith('取消退号')
    expect(ch.asked).toEqual([])
    expect(api.cancel).not.toHaveBeenCalled()
  })

  it.each([
    ['no context', answer('0', {})],
    ['INIT', answer('0', { status: 'INIT' })],
    ['CHS_CONTEXT_NOT_FOUND', answer('CHS_CONTEXT_NOT_FOUND', {}, '未找到该次就诊的医保结算上下文')],
  ])('with %s only the business registration is cancelled', async (_, context) => {
    const ch = channel({ context: () => context })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ch.ops()).toEqual(['context'])
    expect(api.cancel).toHaveBeenCalledWith('41')
    expect(reload).toHaveBeenCalled()
    expect(ui.success).toHaveBeenCalledWith('退号成功')
  })

  it('a registered visit is cancelled with the insurance first', async () => {
    const ctx = { status: 'CHS_REGISTERED', mdtrtId: 'M1', psnNo: 'P1', iptOtpNo: 'REG1' }
    const ch = channel({ context: () => answer('0', ctx) })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ch.asked[1]).toEqual([
      'registerCancel',
      { registrationId: '41', mdtrtId: 'M1', psnNo: 'P1', iptOtpNo: 'REG1', scene: 'CLINIC' },
    ])
    expect(api.cancel).toHaveBeenCalledWith('41')
  })

  it.each([
    [
      'the assistant unreachable',
      answer('CHS_CHANNEL_HTTP_UNAVAILABLE', {}, '医保本机中台不可达'),
      '医保本机中台不可达',
    ],
    ['another failure without message', answer('CHS_INTERNAL_ERROR'), '医保退号(2202)异常'],
  ])('a context that cannot be read (%s) stops and keeps the registration', async (_, context, message) => {
    const ch = channel({ context: () => context })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ui.error).toHaveBeenCalledWith(message)
    expect(ch.ops()).toEqual(['context'])
    expect(api.cancel).not.toHaveBeenCalled()
  })

  it('a settled visit is refused before anything is cancelled', async () => {
    const ch = channel({ context: () => answer('0', { status: 'SETTLED' }) })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ui.warning).toHaveBeenCalledWith('该挂号已完成医保结算，请先在收费页撤销结算（2208）后再退号')
    expect(ch.ops()).toEqual(['context'])
    expect(api.cancel).not.toHaveBeenCalled()
  })

  it.each([
    [
      () => answer('CHS_CANCEL_BIZ_REJECT', {}, '撤销交易被医保侧拒绝：已结算'),
      '撤销交易被医保侧拒绝：已结算',
    ],
    [() => answer('CHS_CANCEL_BIZ_REJECT'), '医保退号(2202)失败'],
    [
      () => {
        throw new Error('')
      },
      '医保退号(2202)异常',
    ],
  ])('a failed insurance cancellation keeps the registration (%#)', async (cancel, message) => {
    const ch = channel({ context: () => answer('0', { status: 'CHS_REGISTERED' }), registerCancel: cancel })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ui.error).toHaveBeenCalledWith(message)
    expect(api.cancel).not.toHaveBeenCalled()
  })

  it('the server refusing the cancellation shows its message and does not reload', async () => {
    api.cancel.mockResolvedValue({ code: 400, message: '该挂号已完成就诊，不能退号', result: null })
    reload.mockClear()
    const ch = channel({ context: () => answer('0', {}) })
    await cancelWithInsurance(row, ch.runner, reload)
    expect(ui.error).toHaveBeenCalledWith('该挂号已完成就诊，不能退号')
    expect(reload).not.toHaveBeenCalled()
  })
})

describe('the insurance status of the rows', () => {
  it('reads the first 100 rows one by one; a failing row keeps no status', async () => {
    const rows = Array.from({ length: 102 }, (_, i) => ({ id: i + 1 }))
    const ch = channel({
      context: (p) => {
        if (p.registrationId === '2') throw new Error('boom')
        if (p.registrationId === '3') return answer('CHS_INTERNAL_ERROR')
        return answer('0', { status: p.registrationId === '1' ? 'SETTLED' : 'INIT' })
      },
    })
    const { statuses, refresh } = useInsuranceStatuses(ch.runner)
    await refresh(rows)
    expect(ch.asked.length).toBe(100)
    expect(statuses['1']).toBe('SETTLED')
    expect(statuses['2']).toBeUndefined()
    expect(statuses['3']).toBeUndefined()
    expect(statuses['4']).toBe('INIT')
    expect(statuses['101']).toBeUndefined()
  })

  it('a reload waits for the reading before it and drops its statuses', async () => {
    const ch = channel({ context: (p) => answer('0', { status: `S${String(p.registrationId)}` }) })
    const { statuses, refresh } = useInsuranceStatuses(ch.runner)
    const first = refresh([{ id: 1 }, { id: 2 }, { id: 3 }])
    const second = refresh([{ id: 9 }])
    await Promise.all([first, second])
    expect(Object.keys(statuses)).toEqual(['9'])
    expect(ui.error).not.toHaveBeenCalled()
  })
})
