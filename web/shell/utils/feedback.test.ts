import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { FormInstance } from 'element-plus'

const ui = vi.hoisted(() => ({
  confirm: vi.fn(),
  success: vi.fn(),
  info: vi.fn(),
  error: vi.fn(),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessageBox: { confirm: ui.confirm },
  ElMessage: { success: ui.success, info: ui.info, error: ui.error, warning: vi.fn() },
}))

import { deleteAfterConfirm, submitEditor } from './feedback'

const ok = { code: 200, message: '', result: null }
const refused = { code: 500, message: '已被引用', result: null }

beforeEach(() => vi.clearAllMocks())

describe('deleteAfterConfirm', () => {
  it('asks, sends, says 删除成功 and reloads on a 200 answer', async () => {
    ui.confirm.mockResolvedValue('confirm')
    const steps: string[] = []
    const send = vi.fn(async () => (steps.push('send'), ok))
    await deleteAfterConfirm({ message: '确认要删除该角色吗?', title: '提示' }, send, () =>
      steps.push('reload'),
    )
    expect(ui.confirm).toHaveBeenCalledWith('确认要删除该角色吗?', '提示', {
      type: 'warning',
      confirmButtonText: '确认',
      cancelButtonText: '取消',
    })
    expect(steps).toEqual(['send', 'reload'])
    expect(ui.success).toHaveBeenCalledWith('删除成功')
  })

  it.each([
    [undefined, '取消删除'],
    [null, undefined],
  ])('a refusal with cancelledNote %s sends nothing and notes %s', async (cancelledNote, note) => {
    ui.confirm.mockRejectedValue('cancel')
    const send = vi.fn()
    await deleteAfterConfirm({ message: 'm', title: 't', cancelledNote }, send, vi.fn())
    expect(send).not.toHaveBeenCalled()
    if (note) expect(ui.info).toHaveBeenCalledWith(note)
    else expect(ui.info).not.toHaveBeenCalled()
  })

  it('a refused delete shows the server message and keeps the list', async () => {
    ui.confirm.mockResolvedValue('confirm')
    const reload = vi.fn()
    await deleteAfterConfirm({ message: 'm', title: 't' }, async () => refused, reload)
    expect(ui.error).toHaveBeenCalledWith('已被引用')
    expect(reload).not.toHaveBeenCalled()
    expect(ui.success).not.toHaveBeenCalled()
  })
})

describe('submitEditor', () => {
  const form = (valid: boolean) =>
    ({
      validate: () => (valid ? Promise.resolve(true) : Promise.reject(new Error('invalid'))),
    }) as unknown as FormInstance

  it('an invalid form or a missing one sends nothing', async () => {
    const send = vi.fn()
    for (const f of [form(false), undefined])
      await submitEditor(f, send, { success: 's', close: vi.fn(), reload: vi.fn() })
    expect(send).not.toHaveBeenCalled()
  })

  it('a 200 answer says the success, closes, then reloads; another answer keeps the editor open', async () => {
    const steps: string[] = []
    const done = { success: '新增成功', close: () => steps.push('close'), reload: () => steps.push('reload') }
    await submitEditor(form(true), async () => refused, done)
    expect(steps).toEqual([])
    await submitEditor(form(true), async () => ok, done)
    expect(ui.success).toHaveBeenCalledWith('新增成功')
    expect(steps).toEqual(['close', 'reload'])
  })
})
