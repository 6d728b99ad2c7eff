import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  ChsWebSocketError,
  getChsWebSocketUrl,
  MedicalWS,
  probeChsWebSocket,
  resetChsWebSocketForTests,
  sendChsAction,
  sendChsAtomic,
} from '@/insurance/api/medicalWS'
import { FakeSocket, fakeFactory } from '@/insurance/testing/fakeSocket'

const flush = () => new Promise((r) => setTimeout(r, 0))

async function openClient() {
  const client = new MedicalWS('ws://assistant.test/chs/ws/medical', fakeFactory)
  const connecting = client.connect()
  const socket = FakeSocket.made[FakeSocket.made.length - 1]
  socket.open()
  await connecting
  return { client, socket }
}

beforeEach(() => {
  FakeSocket.made = []
  vi.spyOn(console, 'info').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllEnvs()
  resetChsWebSocketForTests()
})

describe('MedicalWS', () => {
  it('numbers request ids per client from 1, after the time in milliseconds', async () => {
    const { client, socket } = await openClient()
    const pending = [client.request('readCard', {}), client.request('readCard', {})]
    await flush()
    const [a, b] = socket.sent.map((f) => f.requestId)
    expect(a).toMatch(/^REQ_\d{13}_1$/)
    expect(b).toMatch(/^REQ_\d{13}_2$/)
    expect(socket.sent[0]).toMatchObject({ action: 'readCard', data: {} })
    client.close()
    await Promise.allSettled(pending)
  })

  it.each([
    ['no code', {}, true],
    ['200 as a number', { code: 200 }, true],
    ['"200" as text', { code: '200' }, true],
    ['"0"', { code: '0' }, true],
    ['"500"', { code: '500', message: '平台繁忙' }, false],
  ])('a plain request answered with %s', async (_, reply, ok) => {
    const { client, socket } = await openClient()
    const p = client.send('queryPsnInfo', { a: 1 })
    await flush()
    socket.reply({ requestId: socket.last().requestId, data: { x: 1 }, ...reply })
    if (ok) await expect(p).resolves.toEqual({ code: 200, message: '', result: { x: 1 } })
    else await expect(p).rejects.toThrow('[500] 平台繁忙')
  })

  it('resolves a raw request whatever its code, with {} for a missing result', async () => {
    const { client, socket } = await openClient()
    const p = client.request('settleRegister', {})
    await flush()
    socket.reply({ requestId: socket.last().requestId, code: '500', message: '平台繁忙' })
    await expect(p).resolves.toEqual({
      code: '500',
      message: '平台繁忙',
      result: {},
      requestId: socket.last().requestId,
    })
  })

  it('ignores unparsable frames and unknown ids, then still matches the right reply', async () => {
    const { client, socket } = await openClient()
    const p = client.request('readCard', {})
    await flush()
    socket.reply('{"certno":"610102196505123418",')
    socket.reply({ requestId: 'REQ_0_99', code: '200' })
    expect(console.warn).toHaveBeenCalledWith('[MedicalWS] 解析响应失败:', '{"certno":"610*************18",')
    socket.reply({ requestId: socket.last().requestId, code: '200', data: 'K1' })
    await expect(p).resolves.toMatchObject({ code: '200', result: 'K1' })
  })

  it('gives a plain request a time-out too, so one lost reply blocks nothing', async () => {
    vi.useFakeTimers()
    const { client, socket } = await openClient()
    client.plainTimeoutMs = 1000
    const p = client.send('syncConfig', {})
    const outcome = expect(p).rejects.toThrow('医保请求超时（action=syncConfig，1000ms）')
    await vi.advanceTimersByTimeAsync(1000)
    await outcome
    expect(client.callbacks.size).toBe(0)
    // A late answer changes nothing.
    socket.reply({ requestId: socket.sent[0].requestId, code: '200' })
  })

  it('rejects every pending request when the socket closes, and reconnects 5 s later', async () => {
    vi.useFakeTimers()
    const { client, socket } = await openClient()
    const states: boolean[] = []
    client.onStateChange((s) => states.push(s))
    const plain = client.send('syncConfig', {})
    const raw = client.request('settleContext', {})
    const both = Promise.allSettled([plain, raw])
    await vi.advanceTimersByTimeAsync(0)
    socket.drop()
    const [a, b] = await both
    expect(a.status).toBe('rejected')
    expect(b.status).toBe('rejected')
    expect(client.callbacks.size).toBe(0)
    expect(states).toEqual([false])
    expect(client.connected).toBe(false)

    await vi.advanceTimersByTimeAsync(4999)
    expect(FakeSocket.made).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(FakeSocket.made).toHaveLength(2)
    FakeSocket.made[1].open()
    expect(states).toEqual([false, true])
  })

  it('sends the heartbeat every 30 seconds while connected', async () => {
    vi.useFakeTimers()
    const { socket } = await openClient()
    await vi.advanceTimersByTimeAsync(30_000)
    expect(socket.last()).toMatchObject({
      action: 'heartbeat',
      data: { clientVersion: '1.0.0', deviceSn: 'WEB' },
    })
  })

  it('fails a connection that errors with the connection text', async () => {
    const client = new MedicalWS('ws://x', fakeFactory)
    const p = client.connect()
    FakeSocket.made[0].fail()
    await expect(p).rejects.toThrow('医保前置机连接失败（18889），请检查硬件服务是否启动')
    client.close()
  })

  it('swallows a listener that throws', async () => {
    const client = new MedicalWS('ws://x', fakeFactory)
    const seen: boolean[] = []
    client.onStateChange(() => {
      throw new Error('x')
    })
    const remove = client.onStateChange((s) => seen.push(s))
    client.notifyState(true)
    remove()
    client.notifyState(false)
    expect(seen).toEqual([true])
  })
})

describe('the shared client', () => {
  it('wraps failures in ChsWebSocketError naming the address', async () => {
    vi.stubEnv('VITE_CHS_WEBSOCKET_URL', 'ws://127.0.0.1:1/chs/ws/medical')
    resetChsWebSocketForTests(fakeFactory)
    const p = sendChsAtomic('syncConfig', {})
    FakeSocket.made[0].fail()
    const error = await p.catch((e) => e)
    expect(error).toBeInstanceOf(ChsWebSocketError)
    expect(error.name).toBe('ChsWebSocketError')
    expect(error.url).toBe('ws://127.0.0.1:1/chs/ws/medical')
    expect(error.message).toContain('[医保WS] ')
    expect(error.message).toContain('ws://127.0.0.1:1/chs/ws/medical')
  })

  it('resolves raw answers of any code', async () => {
    resetChsWebSocketForTests(fakeFactory)
    const p = sendChsAction('settleContext', { registrationId: 'R1' })
    FakeSocket.made[0].open()
    await flush()
    const frame = FakeSocket.made[0].last()
    FakeSocket.made[0].reply({ requestId: frame.requestId, code: 'CHS_CONTEXT_NOT_FOUND', message: 'm' })
    await expect(p).resolves.toMatchObject({ code: 'CHS_CONTEXT_NOT_FOUND' })
  })
})

describe('address and probe', () => {
  it.each([
    ['', 'ws://127.0.0.1:18889/chs/ws/medical', '未配置 VITE_CHS_WEBSOCKET_URL'],
    [
      '  http://127.0.0.1:18889/chs/ws/medical ',
      'http://127.0.0.1:18889/chs/ws/medical',
      '不是合法的 ws/wss 地址',
    ],
    ['WSS://host/chs/ws/medical', 'WSS://host/chs/ws/medical', null],
  ])('resolves %j', (setting, url, warning) => {
    vi.stubEnv('VITE_CHS_WEBSOCKET_URL', setting)
    resetChsWebSocketForTests()
    expect(getChsWebSocketUrl()).toBe(url)
    if (warning) expect(vi.mocked(console.warn).mock.calls[0][0]).toContain(warning)
    else expect(console.warn).not.toHaveBeenCalled()
  })

  it.each([
    ['opens', (s: FakeSocket) => s.open(), true, '连通'],
    ['errors', (s: FakeSocket) => s.fail(), false, '无法连接 ws://p/chs/ws/medical；'],
    ['closes first', (s: FakeSocket) => s.drop(), false, '连接在握手阶段被关闭：ws://p/chs/ws/medical'],
  ])('settles once when the socket %s', async (_, act, ok, reason) => {
    vi.stubEnv('VITE_CHS_WEBSOCKET_URL', 'ws://p/chs/ws/medical')
    resetChsWebSocketForTests()
    const p = probeChsWebSocket(3000, fakeFactory)
    act(FakeSocket.made[0])
    const result = await p
    expect(result.ok).toBe(ok)
    expect(result.reason).toContain(reason)
    expect(result.configured).toBe(true)
    expect(result.latencyMs).toBeGreaterThanOrEqual(0)
  })

  it('times out, and survives a socket that cannot be made', async () => {
    vi.useFakeTimers()
    resetChsWebSocketForTests()
    const p = probeChsWebSocket(50, fakeFactory)
    await vi.advanceTimersByTimeAsync(50)
    expect((await p).reason).toMatch(/^连接超时（50ms）：未能在超时内连上 ws:/)
    const bad = await probeChsWebSocket(50, () => {
      throw new SyntaxError('bad url')
    })
    expect(bad).toMatchObject({
      ok: false,
      configured: false,
      reason: '地址非法，无法创建 WebSocket：bad url',
    })
  })
})
