import { createServer, type IncomingMessage, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({ ElNotification: vi.fn(), error: vi.fn(), warning: vi.fn(), push: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElNotification: ui.ElNotification,
  ElMessage: { error: ui.error, warning: ui.warning },
}))
vi.mock('@/shell/router', () => ({ router: { push: ui.push } }))
const ws = vi.hoisted(() => ({ sendChsAtomic: vi.fn() }))
vi.mock('@/insurance/api/medicalWS', () => ({ sendChsAtomic: ws.sendChsAtomic }))

import { chsHttpClient } from '@/insurance/api/chsHttpClient'
import {
  authIdCard,
  createChsAtomicClient,
  getPsnInfoApi,
  invokeChsAtomic,
  readSocialSecurityCard,
  resetChsAtomicClientForTests,
} from '@/insurance/api/atomic'
import { syncChsConfig } from '@/insurance/api/syncConfig'
import { maskForLog } from '@/insurance/utils/mask'
import { setSessionItem, SessionKey } from '@/shell/session'

// A loopback server that answers like the assistant and records what it received.
let server: Server
const seen: { url?: string; headers: IncomingMessage['headers']; body: string }[] = []
let answers: Record<string, { status?: number; body: unknown; headers?: Record<string, string> }> = {}

beforeAll(async () => {
  server = createServer((req, res) => {
    const parts: Buffer[] = []
    req.on('data', (c) => parts.push(c))
    req.on('end', () => {
      res.setHeader('Access-Control-Allow-Origin', '*')
      if (req.method === 'OPTIONS') return res.end()
      seen.push({ url: req.url, headers: req.headers, body: Buffer.concat(parts).toString('utf8') })
      const a = answers[req.url ?? ''] ?? { body: { code: 200, message: '成功', result: {} } }
      res.writeHead(a.status ?? 200, { 'Content-Type': 'application/json', ...(a.headers ?? {}) })
      res.end(JSON.stringify(a.body))
    })
  })
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r))
  chsHttpClient.defaults.baseURL = `http://127.0.0.1:${(server.address() as AddressInfo).port}`
  chsHttpClient.defaults.adapter = 'http'
})
afterAll(() => new Promise<void>((r) => server.close(() => r())))
beforeEach(() => {
  seen.length = 0
  answers = {}
  sessionStorage.clear()
  resetChsAtomicClientForTests()
  for (const f of Object.values(ui)) f.mockReset()
  ws.sendChsAtomic.mockReset()
  vi.spyOn(console, 'info').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllEnvs()
})

const user = {
  token: 'T0K',
  tokenName: 'Authorization',
  tokenPrefix: 'Bearer',
  userId: 5,
  merchantId: 3,
  userName: 'zhang',
  chsCode: 'D001',
  userInfo: { chsCode: 'D009' },
}

describe('chsHttpClient', () => {
  it('sends the identity, institution and insurance headers', async () => {
    setSessionItem(SessionKey.USER_INFO, user)
    setSessionItem(SessionKey.MERCHANT_SHOPS, { id: 12, organizationName: '诊所' })
    setSessionItem(SessionKey.INSUPLC_ADMDVS, '610100')
    await chsHttpClient.post('/chs/api/x', { a: 1 })
    expect(seen[0].headers).toMatchObject({
      authorization: 'Bearer T0K',
      'user-id': '5',
      'merchant-id': '3',
      'store-id': '12',
      'insuplc-admdvs': '610100',
      'base-url': 'http://127.0.0.1:19999',
      'client-id': 'merchant',
      platform: 'CHS',
    })
    expect(seen[0].headers['merchant-store-id']).toBeUndefined()
    expect(JSON.parse(seen[0].body)).toEqual({ a: 1 })
  })

  it('sends no token header when the login names none', async () => {
    const { tokenName: _n, ...anonymous } = user
    setSessionItem(SessionKey.USER_INFO, anonymous)
    await chsHttpClient.post('/chs/api/x', {})
    expect(seen[0].headers).not.toHaveProperty('undefined')
    expect(seen[0].headers.authorization).toBeUndefined()
    expect(seen[0].headers['user-id']).toBe('5')
  })

  it.each([401, 10001])(
    'turns body code %i into the login-expiry notice and /login 3 s later',
    async (code) => {
      answers['/chs/api/x'] = { body: { code, message: 'expired', result: null } }
      vi.useFakeTimers({ toFake: ['setTimeout'] })
      const body = await chsHttpClient.post('/chs/api/x', {})
      expect(body.code).toBe(code)
      expect(ui.ElNotification).toHaveBeenCalledWith({
        type: 'error',
        title: '温馨提示',
        message: '用户信息过期，请重新登录',
      })
      expect(ui.push).not.toHaveBeenCalled()
      vi.advanceTimersByTime(3000)
      expect(ui.push).toHaveBeenCalledWith('/login')
    },
  )

  it.each([500, 502])(
    'shows the service error for HTTP %i and rejects, logging the answer masked',
    async (status) => {
      answers['/chs/api/x'] = { status, body: { code: status, result: { certno: '610102196505123418' } } }
      await expect(chsHttpClient.post('/chs/api/x', { certno: '610102196505123418' })).rejects.toThrow()
      expect(ui.error).toHaveBeenCalledWith('医保服务异常，请联系管理员')
      expect(JSON.stringify(vi.mocked(console.error).mock.calls)).not.toContain('610102196505123418')
    },
  )

  it('hands a download over whole', async () => {
    answers['/chs/api/f'] = {
      body: { x: 1 },
      headers: { 'Content-Disposition': 'attachment; filename=a.pdf' },
    }
    const r: any = await chsHttpClient.post('/chs/api/f', {})
    expect(r.headers['content-disposition']).toContain('a.pdf')
  })
})

describe('atomic transactions', () => {
  it('rejects a name outside the registry and calls nothing', async () => {
    await expect(invokeChsAtomic('postNothing')).rejects.toThrow('未登记的医保原子接口：postNothing')
    expect(seen).toHaveLength(0)
  })

  it('reads the card over HTTP with no body, and logs the number masked', async () => {
    answers['/chs/api/readCard/readSSECardS'] = {
      body: { code: 200, message: '成功', result: 'K61010012345' },
    }
    expect(await readSocialSecurityCard()).toBe('K61010012345')
    expect(seen[0].body).toBe('')
    const logged = JSON.stringify(vi.mocked(console.info).mock.calls)
    expect(logged).toContain('【医保-社保卡读卡返回】>>')
    expect(logged).not.toContain('K61010012345')
  })

  it('warns and gives null for an answer without a result', async () => {
    answers['/chs/api/readCard/readIDcard'] = { body: { code: 500, message: '不匹配', result: null } }
    expect(await authIdCard('610102196505123418', '张建国')).toBeNull()
    expect(ui.warning).toHaveBeenCalledWith('身份证鉴权失败，请稍后再试')
    expect(JSON.parse(seen[0].body)).toEqual({ certno: '610102196505123418', psn_name: '张建国' })
  })

  it('chooses HTTP with the shipped settings and the socket when the switch is on', async () => {
    await getPsnInfoApi({ mdtrt_cert_type: '02' })
    expect(seen[0].url).toBe('/chs/api/psnInfo/queryPsnInfo')
    vi.stubEnv('VITE_USE_WEBSOCKET', 'true')
    resetChsAtomicClientForTests()
    ws.sendChsAtomic.mockResolvedValue({ code: 200, message: '', result: {} })
    await getPsnInfoApi({ mdtrt_cert_type: '02' })
    expect(ws.sendChsAtomic).toHaveBeenCalledWith('queryPsnInfo', { mdtrt_cert_type: '02' })
    expect(seen).toHaveLength(1)
    vi.stubEnv('VITE_CHS_ATOMIC_WS_ENABLED', 'false')
    expect(createChsAtomicClient().isWebSocketEnabled()).toBe(false)
  })

  it('reports the transport and survives a hook that throws', async () => {
    const reports: unknown[] = []
    const client = createChsAtomicClient({
      preferWebSocket: false,
      httpSender: async () => ({ code: 200, message: '', result: 1 }),
      onTransport: (r) => {
        reports.push(r)
        throw new Error('hook')
      },
    })
    await client.invoke('postCertificate')
    expect(client.getLastTransport()).toEqual({
      name: 'postCertificate',
      transport: 'HTTP',
      path: '/chs/api/readCard/certificate',
      reason: '总开关关闭或环境未启用长连接',
    })
    expect(reports).toHaveLength(1)
  })
})

describe('configuration sync', () => {
  it('does nothing without a current institution', async () => {
    expect(await syncChsConfig()).toBe(false)
    expect(ws.sendChsAtomic).not.toHaveBeenCalled()
    expect(seen).toHaveLength(0)
  })

  it('makes one call for two syncs of one institution and falls back to HTTP', async () => {
    setSessionItem(SessionKey.USER_INFO, user)
    setSessionItem(SessionKey.MERCHANT_SHOPS, { id: 12, organizationName: '康泰诊所', medicalType: 1 })
    let fail: (e: Error) => void = () => {}
    ws.sendChsAtomic.mockImplementation(() => new Promise((_, reject) => (fail = reject)))
    const a = syncChsConfig()
    const b = syncChsConfig()
    expect(a).toBe(b)
    fail(new Error('no socket'))
    expect(await a).toBe(true)
    expect(ws.sendChsAtomic).toHaveBeenCalledTimes(1)
    expect(seen.map((s) => s.url)).toEqual(['/chs/api/config/sync'])
    expect(JSON.parse(seen[0].body)).toMatchObject({
      storeId: '12',
      merchantId: '3',
      chsCode: 'D009',
      medicalName: '康泰诊所',
      medicalType: '1',
      regionalNumber: '',
    })
    answers['/chs/api/config/sync'] = { body: { code: 400, message: 'x', result: null } }
    ws.sendChsAtomic.mockRejectedValue(new Error('no socket'))
    expect(await syncChsConfig()).toBe(false)
  })
})

describe('masking for the console', () => {
  it.each([
    ['610102196505123418', '610*************18'],
    ['K61010012345', 'K61*******45'],
    ['1234567', '1****67'],
    ['张建国', '张*国'],
  ])('masks a whole text answer %s', (value, expected) => {
    expect(maskForLog(value)).toBe(expected)
  })

  it('masks identifiers at any depth and keeps the rest', () => {
    const out = maskForLog({
      code: 200,
      result: {
        baseinfo: { psn_no: '61000006000000001234', psn_name: '张建国', age: 61 },
        insuinfo: [{ balc: 3 }],
      },
    }) as any
    expect(out.code).toBe(200)
    expect(out.result.baseinfo.age).toBe(61)
    expect(out.result.baseinfo.psn_no).not.toContain('0000600000')
    expect(out.result.baseinfo.psn_name).toBe('张*国')
    expect(out.result.insuinfo[0].balc).toBe(3)
  })
})
