// The settlement assistant's WebSocket: one shared client per page keeps the connection, sends the
// heartbeat, matches replies to requests by id and reports whether it is connected.
import { CHS_DEFAULT_WS_URL, chsSettings } from '@/insurance/settings'
import { maskText } from '@/insurance/utils/mask'
import { describeFailure } from '@/shell/utils/logError'

export type WsStateListener = (connected: boolean) => void

/** Reply of a raw request: whatever code the assistant answered. */
export interface ChsRawReply<T = unknown> {
  code: string
  message: string
  result: T
  requestId: string
}

/** Reply of a plain request: only successes resolve. */
export interface ChsPlainReply<T = unknown> {
  code: 200
  message: string
  result: T
}

type Reply = ChsRawReply | ChsPlainReply

interface Pending {
  resolve: (value: Reply) => void
  reject: (error: Error) => void
  raw: boolean
  action: string
  timer: ReturnType<typeof setTimeout> | null
}

/** The smallest part of a WebSocket the client uses, so tests can hand in their own. */
export interface SocketLike {
  readyState: number
  onopen: ((ev: unknown) => void) | null
  onmessage: ((ev: { data: unknown }) => void) | null
  onerror: ((ev: unknown) => void) | null
  onclose: ((ev: unknown) => void) | null
  send(data: string): void
  close(): void
}

export type SocketFactory = (url: string) => SocketLike

const OPEN = 1
export const HEARTBEAT_MS = 30_000
export const RECONNECT_MS = 5_000
export const REQUEST_TIMEOUT_MS = 15_000
const NOT_CONNECTED = '医保硬件前置机未连接，请检查 18889 端口服务'
const CONNECT_FAILED = '医保前置机连接失败（18889），请检查硬件服务是否启动'

export class MedicalWS {
  ws: SocketLike | null = null
  url: string
  reconnectTimer: ReturnType<typeof setTimeout> | null = null
  heartbeatTimer: ReturnType<typeof setInterval> | null = null
  connectPromise: Promise<void> | null = null
  requestIdSeq = 0
  callbacks = new Map<string, Pending>()
  _connected = false
  stateListeners = new Set<WsStateListener>()
  private readonly createSocket: SocketFactory
  /** The time-out of a plain request; raw requests name their own. */
  plainTimeoutMs = REQUEST_TIMEOUT_MS

  constructor(url: string = CHS_DEFAULT_WS_URL, createSocket?: SocketFactory) {
    this.url = url
    this.createSocket = createSocket ?? ((u) => new WebSocket(u) as unknown as SocketLike)
  }

  get connected(): boolean {
    return this._connected && this.ws !== null && this.ws.readyState === OPEN
  }

  onStateChange(listener: WsStateListener): () => void {
    this.stateListeners.add(listener)
    return () => this.stateListeners.delete(listener)
  }

  notifyState(flag: boolean): void {
    for (const listener of this.stateListeners) {
      try {
        listener(flag)
      } catch {
        // A listener's failure is its own business.
      }
    }
  }

  connect(): Promise<void> {
    if (this.connected) return Promise.resolve()
    if (this.connectPromise) return this.connectPromise
    const attempt = new Promise<void>((resolve, reject) => {
      let socket: SocketLike
      try {
        socket = this.createSocket(this.url)
      } catch (e) {
        reject(e instanceof Error ? e : new Error(String(e)))
        return
      }
      this.ws = socket
      socket.onopen = () => {
        this._connected = true
        console.info('[MedicalWS] 已连接医保前置机')
        this.startHeartbeat()
        this.notifyState(true)
        resolve()
      }
      socket.onmessage = (ev) => this.handleMessage(String(ev.data))
      socket.onerror = (ev) => {
        console.error('[MedicalWS] 连接错误:', ev)
        this._connected = false
        this.notifyState(false)
        reject(new Error(CONNECT_FAILED))
      }
      socket.onclose = () => {
        if (this.ws !== socket) return
        this._connected = false
        this.connectPromise = null
        this.notifyState(false)
        console.warn('[MedicalWS] 连接断开，5秒后重试...')
        this.stopHeartbeat()
        // No reply can come over a closed socket: waiting on it would block every later caller.
        this.rejectAll(new Error(`医保前置机连接已断开：${this.url}`))
        this.ws = null
        reject(new Error(CONNECT_FAILED))
        if (this.reconnectTimer) clearTimeout(this.reconnectTimer)
        this.reconnectTimer = setTimeout(() => {
          this.reconnectTimer = null
          this.connect().catch(() => {})
        }, RECONNECT_MS)
      }
    })
    this.connectPromise = attempt
    const drop = () => {
      if (this.connectPromise === attempt) this.connectPromise = null
    }
    attempt.then(drop, drop)
    return attempt
  }

  async ensureConnected(): Promise<void> {
    if (this.connected) return
    if (this.connectPromise) return this.connectPromise
    return this.connect()
  }

  nextRequestId(): string {
    this.requestIdSeq += 1
    return `REQ_${Date.now()}_${this.requestIdSeq}`
  }

  /** A plain request: resolves on a success code, rejects on any other, and on its time-out. */
  send<T = unknown>(action: string, data: unknown): Promise<ChsPlainReply<T>> {
    // A plain entry resolves only with a plain reply, whose result is what the caller asked for.
    return this.dispatch(action, data, this.plainTimeoutMs, false) as Promise<ChsPlainReply<T>>
  }

  /** A raw request: resolves with whatever code comes back, rejects on its time-out. */
  request<T = unknown>(
    action: string,
    data: unknown,
    timeoutMs = REQUEST_TIMEOUT_MS,
  ): Promise<ChsRawReply<T>> {
    return this.dispatch(action, data, timeoutMs, true) as Promise<ChsRawReply<T>>
  }

  private async dispatch(action: string, data: unknown, timeoutMs: number, raw: boolean): Promise<Reply> {
    await this.ensureConnected()
    const socket = this.ws
    if (!socket || socket.readyState !== OPEN) throw new Error(NOT_CONNECTED)
    const requestId = this.nextRequestId()
    return new Promise<Reply>((resolve, reject) => {
      const entry: Pending = { resolve, reject, raw, action, timer: null }
      entry.timer = setTimeout(() => {
        this.callbacks.delete(requestId)
        reject(new Error(`医保请求超时（action=${action}，${timeoutMs}ms）`))
      }, timeoutMs)
      const settle =
        <A extends unknown[]>(f: (...a: A) => void) =>
        (...a: A) => {
          if (entry.timer) clearTimeout(entry.timer)
          f(...a)
        }
      entry.resolve = settle(resolve)
      entry.reject = settle(reject)
      this.callbacks.set(requestId, entry)
      try {
        socket.send(JSON.stringify({ action, requestId, data }))
      } catch (e) {
        if (entry.timer) clearTimeout(entry.timer)
        this.callbacks.delete(requestId)
        reject(e instanceof Error ? e : new Error(String(e)))
      }
    })
  }

  handleMessage(text: string): void {
    let reply: { requestId?: unknown; code?: unknown; message?: unknown; data?: unknown } | null
    try {
      reply = JSON.parse(text) as typeof reply
    } catch {
      // The frame may hold identifiers: runs of six or more characters with digits are masked.
      const shown = (text.length > 200 ? `${text.slice(0, 200)}…` : text).replace(
        /[A-Za-z]*\d[0-9A-Za-z]{5,}/g,
        maskText,
      )
      console.warn('[MedicalWS] 解析响应失败:', shown)
      return
    }
    if (!reply || typeof reply !== 'object') return
    const entry = this.callbacks.get(String(reply.requestId))
    if (!entry) return
    this.callbacks.delete(String(reply.requestId))
    const code = reply.code === undefined || reply.code === null ? '0' : String(reply.code)
    const message = typeof reply.message === 'string' ? reply.message : ''
    if (entry.raw) {
      entry.resolve({
        code,
        message,
        result: reply.data === undefined || reply.data === null ? {} : reply.data,
        requestId: String(reply.requestId),
      })
      return
    }
    if (code === '200' || code === '0') entry.resolve({ code: 200, message, result: reply.data })
    else entry.reject(new Error(`[${code}] ${message}`))
  }

  startHeartbeat(): void {
    this.stopHeartbeat()
    this.heartbeatTimer = setInterval(() => {
      if (!this.connected) return
      this.send('heartbeat', { clientVersion: '1.0.0', deviceSn: 'WEB' }).catch(() => {})
    }, HEARTBEAT_MS)
  }

  stopHeartbeat(): void {
    if (this.heartbeatTimer) clearInterval(this.heartbeatTimer)
    this.heartbeatTimer = null
  }

  private rejectAll(error: Error): void {
    const pending = [...this.callbacks.values()]
    this.callbacks.clear()
    for (const entry of pending) entry.reject(error)
  }

  close(): void {
    this.stopHeartbeat()
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer)
    this.reconnectTimer = null
    this.connectPromise = null
    this._connected = false
    const socket = this.ws
    this.ws = null
    this.rejectAll(new Error(`医保前置机连接已关闭：${this.url}`))
    try {
      socket?.close()
    } catch {
      // Closing a socket that never opened throws in some engines.
    }
  }
}

/** The resolved address, warned about once when it is missing or not a ws/wss address. */
let resolvedUrl: string | null = null
export function getChsWebSocketUrl(): string {
  if (resolvedUrl !== null) return resolvedUrl
  const configured = String(chsSettings().websocketUrl ?? '').trim()
  if (!configured) {
    console.warn(
      `[医保WS] 未配置 VITE_CHS_WEBSOCKET_URL，使用默认地址 ${CHS_DEFAULT_WS_URL}；请在对应 .env.[mode] 中显式配置`,
    )
    resolvedUrl = CHS_DEFAULT_WS_URL
  } else {
    if (!/^wss?:\/\//i.test(configured)) {
      console.warn(`[医保WS] VITE_CHS_WEBSOCKET_URL 不是合法的 ws/wss 地址：${configured}`)
    }
    resolvedUrl = configured
  }
  return resolvedUrl
}

export class ChsWebSocketError extends Error {
  url: string
  cause: unknown
  constructor(message: string, url: string, cause?: unknown) {
    super(message)
    this.name = 'ChsWebSocketError'
    this.url = url
    this.cause = cause
  }
}

let shared: MedicalWS | null = null
let lastConnectError: unknown = null
let socketFactory: SocketFactory | undefined

function sharedClient(): MedicalWS {
  if (shared) return shared
  const url = getChsWebSocketUrl()
  shared = new MedicalWS(url, socketFactory)
  shared.connect().catch((e) => {
    lastConnectError = e
    console.warn(
      `[医保WS] 连接失败：${url}。请确认本机医保前置机已启动、地址含 /chs context-path，或关闭 VITE_USE_WEBSOCKET 走 HTTP 降级`,
      describeFailure(e),
    )
  })
  return shared
}

function wrapError(error: unknown, action: string): ChsWebSocketError {
  if (error instanceof ChsWebSocketError) return error
  const url = shared?.url ?? getChsWebSocketUrl()
  const reason = lastConnectError
    ? `连接未建立（${url}），最近一次连接错误已输出到控制台`
    : `发送失败（action=${action}，url=${url}）`
  const message = error instanceof Error ? error.message : String(error)
  return new ChsWebSocketError(`[医保WS] ${reason}：${message}`, url, error)
}

export async function sendChsAtomic<T = unknown>(action: string, data?: unknown): Promise<ChsPlainReply<T>> {
  const client = sharedClient()
  try {
    const reply = await client.send<T>(action, data ?? {})
    lastConnectError = null
    return reply
  } catch (e) {
    throw wrapError(e, action)
  }
}

export async function sendChsAction<T = unknown>(action: string, data?: unknown): Promise<ChsRawReply<T>> {
  const client = sharedClient()
  try {
    const reply = await client.request<T>(action, data ?? {}, REQUEST_TIMEOUT_MS)
    lastConnectError = null
    return reply
  } catch (e) {
    throw wrapError(e, action)
  }
}

export function onChsWebSocketState(listener: WsStateListener): () => void {
  return sharedClient().onStateChange(listener)
}

export function ensureChsWebSocketConnected(): Promise<void> {
  return sharedClient().connect()
}

/** Tests only: forget the shared client and the resolved address, and make sockets with factory. */
export function resetChsWebSocketForTests(factory?: SocketFactory): void {
  shared?.close()
  shared = null
  resolvedUrl = null
  lastConnectError = null
  socketFactory = factory
}

export interface ChsProbeResult {
  ok: boolean
  url: string
  configured: boolean
  reason: string
  latencyMs: number
}

/** One socket of its own, settled once: open, error, close, or no answer in time. Never rejects. */
export function probeChsWebSocket(timeoutMs = 3000, createSocket?: SocketFactory): Promise<ChsProbeResult> {
  const url = getChsWebSocketUrl()
  const configured = String(chsSettings().websocketUrl ?? '').trim() !== ''
  const started = Date.now()
  return new Promise((resolve) => {
    let socket: SocketLike | null = null
    let timer: ReturnType<typeof setTimeout> | null = null
    let done = false
    const finish = (ok: boolean, reason: string) => {
      if (done) return
      done = true
      if (timer) clearTimeout(timer)
      if (socket) {
        socket.onopen = socket.onerror = socket.onclose = null
        try {
          socket.close()
        } catch {
          // The probe's socket may not have opened.
        }
      }
      resolve({ ok, url, configured, reason, latencyMs: Date.now() - started })
    }
    try {
      socket = (createSocket ?? socketFactory ?? ((u: string) => new WebSocket(u) as unknown as SocketLike))(
        url,
      )
    } catch (e) {
      finish(false, `地址非法，无法创建 WebSocket：${e instanceof Error ? e.message : String(e)}`)
      return
    }
    timer = setTimeout(() => finish(false, `连接超时（${timeoutMs}ms）：未能在超时内连上 ${url}`), timeoutMs)
    socket.onopen = () => finish(true, '连通')
    socket.onerror = () =>
      finish(false, `无法连接 ${url}；请确认本机医保前置机已启动，且地址含 /chs context-path`)
    socket.onclose = () => finish(false, `连接在握手阶段被关闭：${url}`)
  })
}
