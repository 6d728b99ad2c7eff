import { describe, expect, it } from 'vitest'
import {
  agentIdError,
  birthdayOfBrdy,
  certNoError,
  feeError,
  genderOfGend,
  insuranceStatusOf,
  NAMED_ID_ERROR,
  parseNamedId,
  patientOfPsnInfo,
  quickFillOfBaseInfo,
  readingErrorText,
  RESIDENT_ID_18,
  toPsnInfo,
} from './registerRules'

describe('the fee rules, first failure first', () => {
  it.each([
    ['', '请输入费用'],
    [null, '请输入费用'],
    ['  ', '请输入费用'],
    ['1.234', '请输入合法金额，最多两位小数'],
    ['-1', '请输入合法金额，最多两位小数'],
    ['1.', '请输入合法金额，最多两位小数'],
    ['.5', '请输入合法金额，最多两位小数'],
    ['abc', '请输入合法金额，最多两位小数'],
    ['0', null],
    ['12.5', null],
    ['12.50', null],
    [8, null],
  ])('%j gives %j', (fee, message) => expect(feeError(fee)).toBe(message))
})

describe('the certificate number', () => {
  it.each([
    ['01', '', '请输入身份证号'],
    ['01', '110101199003074514', null],
    ['01', '11010119900307451x', null],
    ['01', '110101900307451', null],
    ['01', '11010119900307451', '证件号码格式不正确'],
    ['01', '1101011990030745141', '证件号码格式不正确'],
    ['01', '11010119900307451Y', '证件号码格式不正确'],
    // an unset type is the resident ID card a new form starts with
    [undefined, 'E12345678', '证件号码格式不正确'],
    // other certificates have numbers of their own form: a number is enough
    ['03', 'E12345678', null],
    ['06', 'H0123456789', null],
    ['03', '', '请输入身份证号'],
  ])('type %j, %j gives %j', (type, number, message) => expect(certNoError(type, number)).toBe(message))

  it('the agent number is optional but must be an ID number when filled', () => {
    expect(agentIdError('')).toBeNull()
    expect(agentIdError(undefined)).toBeNull()
    expect(agentIdError('110101199003074514')).toBeNull()
    expect(agentIdError('12345')).toBe('证件号码格式不正确')
  })
})

describe('the insured person', () => {
  it.each([
    ['19900307', '1990-03-07'],
    ['1990-03-07', '1990-03-07'],
    ['1990-03-07 00:00:00', '1990-03-07'],
    ['', ''],
  ])('brdy %j is the birthday %j', (brdy, birthday) => expect(birthdayOfBrdy(brdy)).toBe(birthday))

  it.each([
    ['1', 1],
    [1, 1],
    ['2', 2],
    [2, 2],
    ['9', undefined],
    ['0', undefined],
    ['', undefined],
  ])('gend %j is the sex %j', (gend, gender) => expect(genderOfGend(gend)).toBe(gender))

  it('maps the dialog snake case to the steps camel case, each missing value empty', () => {
    const psn = toPsnInfo({ psn_no: 'P1', psn_name: '刘芳', gend: '2', brdy: '19850412', naty: '03' })
    expect(psn).toMatchObject({ psnNo: 'P1', psnName: '刘芳', certno: '', insutype: '', cardSn: '' })
    expect(toPsnInfo(null).psnNo).toBe('')
  })

  it('fills the patient: sex, birthday and ethnic name by code; certificate type and insurance when present', () => {
    const psn = toPsnInfo({
      psn_name: '刘芳',
      certno: '110101198504124528',
      gend: '2',
      brdy: '19850412',
      naty: '03',
      psn_cert_type: '01',
      insutype: '310',
    })
    expect(patientOfPsnInfo(psn)).toEqual({
      name: '刘芳',
      idCard: '110101198504124528',
      gender: 2,
      birthday: '1985-04-12',
      nation: '回族',
      idType: '01',
      insuranceType: '310',
    })
    const bare = patientOfPsnInfo(toPsnInfo({ psn_name: '刘芳', gend: '9', naty: '99' }))
    expect(bare).toEqual({ name: '刘芳', idCard: '' })
  })
})

describe('the status columns', () => {
  it.each([
    [undefined, '—', undefined],
    ['INIT', '—', undefined],
    ['CHS_REGISTERED', '已挂号', undefined],
    ['SETTLED', '已结算', '#67c23a'],
    ['FAILED', '异常', '#f56c6c'],
    ['SOMETHING_NEW', 'SOMETHING_NEW', undefined],
  ])('%j shows %j', (status, label, color) => expect(insuranceStatusOf(status)).toEqual({ label, color }))
})

describe('the quick registration readings', () => {
  it.each([
    ['110101199003074514', true],
    ['11010120000229451X', true],
    ['11010119900307451x', true],
    ['010101199003074514', false],
    ['110101189003074514', false],
    ['110101199013074514', false],
    ['110101199003324514', false],
    ['110101900307451', false],
  ])('the 身份证查询 prompt takes %j: %j', (text, ok) => expect(RESIDENT_ID_18.test(text)).toBe(ok))

  it.each([
    ['刘芳,110101199003074514', { name: '刘芳', idCard: '110101199003074514' }],
    ['刘芳，110101199003074514', { name: '刘芳', idCard: '110101199003074514' }],
    ['  刘芳,  11010119900307451x ', { name: '刘芳', idCard: '11010119900307451x' }],
    ['刘芳110101199003074514', { name: '刘芳', idCard: '110101199003074514' }],
    ['阿依·买买提,110101199003074514', { name: '阿依·买买提', idCard: '110101199003074514' }],
    ['Liu,110101199003074514', null],
    ['刘芳,1101011990030745', null],
    ['110101199003074514', null],
  ])('the 读身份证 prompt reads %j as %j', (text, parsed) => expect(parseNamedId(text)).toEqual(parsed))

  it('its error names the form with a name written directly before the number', () => {
    expect(NAMED_ID_ERROR).toMatch(
      /^格式错误，请按「姓名\+18位身份证号」输入，如：[\u4e00-\u9fa5]+\d{17}[\dX]$/,
    )
  })

  it.each([
    [new Error('WebSocket is closed'), '医保硬件服务未启动，请确认 18889 端口前置机是否运行'],
    [new Error('连接被拒绝'), '医保硬件服务连接失败：连接被拒绝'],
    [new Error('读卡器无响应'), '读卡失败：读卡器无响应'],
    ['超时', '读卡失败：超时'],
  ])('a reading exception %j says %j', (error, text) => expect(readingErrorText(error)).toBe(text))

  it('the person fills the record; an unknown sex stays unset instead of becoming 男', () => {
    expect(
      quickFillOfBaseInfo({
        psn_name: '刘芳',
        certno: 'C',
        gend: '2',
        brdy: '19850412',
        age: 41,
        naty: '01',
      }),
    ).toEqual({ name: '刘芳', idCard: 'C', gender: 2, birthday: '1985-04-12', age: '41', nation: '汉族' })
    const unknown = quickFillOfBaseInfo({ gend: '9' })
    expect('gender' in unknown && unknown.gender).toBeFalsy()
    expect(quickFillOfBaseInfo({})).toEqual({})
  })
})
