import { beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'

const ui = vi.hoisted(() => ({
  prompt: vi.fn(),
  success: vi.fn(),
  info: vi.fn(),
  error: vi.fn(),
  warning: vi.fn(),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessageBox: { prompt: ui.prompt },
  ElMessage: { success: ui.success, info: ui.info, error: ui.error, warning: ui.warning },
}))
const chs = vi.hoisted(() => ({ cert: vi.fn(), card: vi.fn(), idCard: vi.fn(), psn: vi.fn() }))
vi.mock('@/insurance/api/atomic', () => ({
  authECertificate: chs.cert,
  readSocialSecurityCard: chs.card,
  authIdCard: chs.idCard,
  getPsnInfoApi: chs.psn,
}))

import type { QuickRegistration } from '@/front-desk/types'
import { useVoucherRead } from './useVoucherRead'

const person = { code: 200, message: '', result: { baseinfo: { psn_name: '刘芳', certno: 'C1', gend: '2' } } }
const fresh = () => reactive<QuickRegistration>({ registration: {} })

beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  chs.psn.mockResolvedValue(person)
})

describe('reading a voucher', () => {
  it('a card read fills the person and keeps the type and number', async () => {
    chs.card.mockResolvedValue('CARD9')
    const record = fresh()
    await useVoucherRead(record).read('03')
    expect(chs.psn).toHaveBeenCalledWith({ mdtrt_cert_type: '03', mdtrt_cert_no: 'CARD9' })
    expect(record).toMatchObject({ name: '刘芳', idCard: 'C1', gender: 2 })
    expect(record.registration).toEqual({ mdtrt_cert_type: '03', mdtrt_cert_no: 'CARD9' })
    expect(ui.success).toHaveBeenCalledWith('医保读卡成功：社会保障卡')
  })

  it.each([
    ['no voucher', () => chs.cert.mockResolvedValue(null), '01'],
    ['a refused person query', () => chs.psn.mockResolvedValue({ code: 500, message: '' }), '01'],
    ['a person query that throws', () => chs.psn.mockRejectedValue(new Error('x')), '01'],
    ['a cancelled prompt', () => ui.prompt.mockRejectedValue('cancel'), '02'],
    ['a 05 answer of the wrong form', () => ui.prompt.mockResolvedValue({ value: 'Liu 123' }), '05'],
    ['the face reading', () => undefined, '04'],
    ['a reader exception', () => chs.cert.mockRejectedValue(new Error('WebSocket closed')), '01'],
  ])('%s leaves no voucher type selected', async (_, arrange, type) => {
    chs.cert.mockResolvedValue('EC1')
    arrange()
    const record = fresh()
    const voucher = useVoucherRead(record)
    await voucher.read(type)
    expect(record.registration.mdtrt_cert_type).toBe('')
    expect(voucher.reading.value).toBe(false)
  })

  it('says why each stopped', async () => {
    chs.psn.mockResolvedValueOnce({ code: 500, message: '' })
    chs.cert.mockResolvedValue('EC1')
    await useVoucherRead(fresh()).read('01')
    expect(ui.error).toHaveBeenLastCalledWith('医保人员信息查询失败')
    chs.psn.mockRejectedValueOnce(new Error('x'))
    await useVoucherRead(fresh()).read('01')
    expect(ui.error).toHaveBeenLastCalledWith('医保接口调用失败，请检查医保服务')
    await useVoucherRead(fresh()).read('04')
    expect(ui.info).toHaveBeenLastCalledWith('刷脸：请等待硬件接口接入')
    chs.cert.mockRejectedValueOnce(new Error('WebSocket closed'))
    await useVoucherRead(fresh()).read('01')
    expect(ui.error).toHaveBeenLastCalledWith('医保硬件服务未启动，请确认 18889 端口前置机是否运行')
    expect(console.error).toHaveBeenCalledWith('[医保] 读卡异常', { message: 'WebSocket closed' })
  })

  it('the 05 prompt fills name and number, then authenticates with both', async () => {
    ui.prompt.mockResolvedValue({ value: '刘芳，110101198504124528' })
    chs.idCard.mockResolvedValue('ID-V1')
    const record = fresh()
    await useVoucherRead(record).read('05')
    expect(chs.idCard).toHaveBeenCalledWith('110101198504124528', '刘芳')
    expect(record.birthday).toBe('1985-04-12')
    expect(record.registration.mdtrt_cert_no).toBe('ID-V1')
  })

  it('the 02 prompt is prefilled with the number and checks the 18-character form', async () => {
    ui.prompt.mockResolvedValue({ value: '110101198504124528' })
    const record = fresh()
    record.idCard = '110101198504124528'
    await useVoucherRead(record).read('02')
    const [, title, options] = ui.prompt.mock.calls[0] as [string, string, Record<string, unknown>]
    expect(title).toBe('身份证查询')
    expect(options.inputValue).toBe('110101198504124528')
    expect(options.inputErrorMessage).toBe('请输入有效的18位身份证号码')
    expect(chs.psn).toHaveBeenCalledWith({ mdtrt_cert_type: '02', mdtrt_cert_no: '110101198504124528' })
  })
})
