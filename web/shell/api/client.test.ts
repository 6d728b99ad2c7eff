import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http'
import type { AddressInfo } from 'node:net'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'

const notify = vi.hoisted(() => ({ ElNotification: vi.fn(), error: vi.fn(), push: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElNotification: notify.ElNotification,
  ElMessage: { error: notify.error },
}))
vi.mock('@/shell/router', () => ({ router: { push: notify.push } }))

import { apiClient, identityHeaders, request, uploadFile } from '@/shell/api/client'
import { setSessionItem } from '@/shell/session'

/** What the echo route answers: the request as the server saw it. */
interface Echo {
  headers: Record<string, string>
  body: string
}

// A loopback server that answers like the business server and echoes what it received.
let server: Server
let base = ''
function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve) => {
    const parts: Buffer[] = []
    req.on('data', (c) => parts.push(c))
    req.on('end', () => resolve(Buffer.concat(parts)))
  })
}

beforeAll(async () => {
  server = createServer((req, res) => void answer(req, res))
  async function answer(req: IncomingMessage, res: ServerResponse) {
    res.setHeader('Access-Control-Allow-Origin', '*')
    res.setHeader('Access-Control-Allow-Headers', '*')
    res.setHeader('Access-Control-Expose-Headers', 'Content-Disposition')
    if (req.method === 'OPTIONS') return res.end()
    const body = (await readBody(req)).toString('utf8')
    const send = (status: number, payload: unknown, extra: Record<string, string> = {}) => {
      res.writeHead(status, { 'Content-Type': 'application/json', ...extra })
      res.end(JSON.stringify(payload))
    }
    const echo = { headers: req.headers, body, method: req.method, url: req.url }
    if (req.url === '/expired') return send(200, { code: 401, message: 'expired', result: null })
    if (req.url === '/gateway') return send(502, { code: 502 })
    if (req.url === '/broken') return send(500, { code: 500 })
    if (req.url === '/download')
      return send(
        200,
        { code: 200, message: 'ok', result: 'file' },
        { 'Content-Disposition': 'attachment; filename="a.xlsx"' },
      )
    send(200, { code: 200, message: 'ok', result: echo })
  }
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r))
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`
  apiClient.defaults.baseURL = base
  // Node's own HTTP stack: the page's XHR adds nothing the client relies on.
  apiClient.defaults.adapter = 'http'
})
afterAll(() => new Promise<void>((r) => server.close(() => r())))

const user = {
  token: 'T0K',
  tokenName: 'Authorization',
  tokenPrefix: 'Bearer',
  userId: 12,
  merchantId: 34,
  userName: 'zhang',
  nickName: '',
  realName: '张三',
}

beforeEach(() => {
  sessionStorage.clear()
  vi.clearAllMocks()
})
afterEach(() => vi.useRealTimers())

describe('identity headers', () => {
  it('before login only the client and platform are named', () => {
    expect(identityHeaders()).toEqual({ 'Client-Id': 'merchant', Platform: 'WEB' })
  })

  it('carry the token under the server-given name and the percent-encoded display name', async () => {
    setSessionItem('USER_INFO', user)
    setSessionItem('MERCHANT_SHOPS', { id: 56, organizationName: '一号诊所' })
    const r = await request<Echo>({ url: '/echo', method: 'get' })
    const h = r.result.headers
    expect(h.authorization).toBe('Bearer T0K')
    expect(h['user-id']).toBe('12')
    expect(h['merchant-id']).toBe('34')
    expect(h['user-name']).toBe('%E5%BC%A0%E4%B8%89')
    expect(h['user-name']).toMatch(/^(%[0-9A-F]{2}){6}$/)
    expect(h['store-id']).toBe('56')
    expect(h['client-id']).toBe('merchant')
    expect(h.platform).toBe('WEB')
  })

  it.each([
    [{ nickName: '小李', realName: '李四', userName: 'li' }, encodeURIComponent('小李')],
    [{ nickName: '', realName: '', userName: 'li' }, 'li'],
    [{ nickName: '', realName: '', userName: '' }, undefined],
  ])('User-Name from %j', (names, expected) => {
    setSessionItem('USER_INFO', { ...user, ...names })
    expect(identityHeaders()['User-Name']).toBe(expected)
  })

  it('without MERCHANT_SHOPS no Store-Id, every other identity header still', () => {
    setSessionItem('USER_INFO', user)
    const h = identityHeaders()
    expect(h['Store-Id']).toBeUndefined()
    expect(Object.keys(h).sort()).toEqual([
      'Authorization',
      'Client-Id',
      'Merchant-Id',
      'Platform',
      'User-Id',
      'User-Name',
    ])
  })

  it('follows the session at the moment each request leaves', async () => {
    setSessionItem('USER_INFO', user)
    setSessionItem('MERCHANT_SHOPS', { id: 1 })
    const first = await request<Echo>({ url: '/echo' })
    setSessionItem('MERCHANT_SHOPS', { id: 2 })
    const second = await request<Echo>({ url: '/echo' })
    expect([first.result.headers['store-id'], second.result.headers['store-id']]).toEqual(['1', '2'])
  })
})

describe('answers', () => {
  it('code 401 with HTTP 200: notice, the body to the caller, /login after 3 seconds, session kept', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    setSessionItem('ACCESS_TOKEN', 'T0K')
    const r = await request({ url: '/expired' })
    expect(r.code).toBe(401)
    expect(notify.ElNotification).toHaveBeenCalledWith({
      type: 'error',
      title: '温馨提示',
      message: '用户信息过期，请重新登录',
    })
    vi.advanceTimersByTime(2999)
    expect(notify.push).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(notify.push).toHaveBeenCalledWith('/login')
    expect(sessionStorage.getItem('ACCESS_TOKEN')).toBe('"T0K"')
  })

  it.each([
    ['/gateway', 502, 1],
    ['/broken', 500, 0],
  ])('%s (HTTP %i) rejects; only 502 shows the gateway message', async (url, status, messages) => {
    const err = await request({ url }).catch((e) => e)
    expect(err.response.status).toBe(status)
    expect(notify.error).toHaveBeenCalledTimes(messages)
    if (messages) expect(notify.error).toHaveBeenCalledWith('服务异常，请联系管理员')
  })

  it('a download with Content-Disposition resolves with the whole response, envelope or not', async () => {
    const r = (await apiClient({ url: '/download' })) as unknown as {
      status: number
      headers: Record<string, string>
      data: unknown
    }
    expect(r.status).toBe(200)
    expect(r.headers['content-disposition']).toContain('a.xlsx')
    expect(r.data).toEqual({ code: 200, message: 'ok', result: 'file' })
  })
})

describe('request bodies', () => {
  it('a JSON body arrives as JSON text; a request without body sends none', async () => {
    const post = await request<Echo>({ url: '/echo', method: 'post', data: { name: '阿莫西林', n: 1 } })
    expect(post.result.headers['content-type']).toContain('application/json')
    expect(JSON.parse(post.result.body)).toEqual({ name: '阿莫西林', n: 1 })
    const get = await request<Echo>({ url: '/echo', method: 'get' })
    expect(get.result.body).toBe('')
  })

  it('uploadFile posts the form as multipart to /upload/monofile', async () => {
    const form = new FormData()
    form.append('file', new Blob(['PNGDATA'], { type: 'image/png' }), 'a.png')
    form.append('folder', 'avatar')
    // The page's own XHR path: the browser, not axios, writes the multipart boundary.
    apiClient.defaults.adapter = 'xhr'
    const r = (await uploadFile(form).finally(() => (apiClient.defaults.adapter = 'http'))) as unknown as {
      result: { method: string; url: string; headers: Record<string, string>; body: string }
    }
    expect(r.result.method).toBe('POST')
    expect(r.result.url).toBe('/upload/monofile')
    expect(r.result.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/)
    expect(r.result.body).toContain('name="folder"')
    expect(r.result.body).toContain('avatar')
    expect(r.result.body).toContain('PNGDATA')
  })
})
