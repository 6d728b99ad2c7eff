import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ get: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('@/shell/api/client', () => ({ apiClient: api }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error },
}))

import { getDocumentNo } from './documentNo'

beforeEach(() => vi.clearAllMocks())

describe('getDocumentNo', () => {
  it('asks by type and resolves with the number, or "" for an empty result', async () => {
    api.get.mockResolvedValueOnce({ code: 200, message: '', result: 'CG20261216001' })
    await expect(getDocumentNo('CG')).resolves.toBe('CG20261216001')
    expect(api.get).toHaveBeenCalledWith('/goods-api/v1/code/get', { params: { type: 'CG' } })
    api.get.mockResolvedValueOnce({ code: 200, message: '', result: null })
    await expect(getDocumentNo('TH')).resolves.toBe('')
    expect(ui.error).not.toHaveBeenCalled()
  })

  it("a refusal shows the server's message and rejects", async () => {
    api.get.mockResolvedValueOnce({ code: 500, message: '单号类型错误', result: null })
    await expect(getDocumentNo('QC')).rejects.toThrow('单号类型错误')
    expect(ui.error).toHaveBeenCalledWith('单号类型错误')
  })

  it('a failed request rejects without a message', async () => {
    api.get.mockRejectedValueOnce(new Error('Network Error'))
    await expect(getDocumentNo('DB')).rejects.toThrow('Network Error')
    expect(ui.error).not.toHaveBeenCalled()
  })
})
