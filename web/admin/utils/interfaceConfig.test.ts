import { describe, expect, it } from 'vitest'
import {
  SWITCH_EXAMPLE,
  auditTag,
  authTag,
  isCheckSuccess,
  medicalFormOf,
  statusText,
  validateSwitchIp,
} from './interfaceConfig'

const prefix = '交换机地址需以 http:// 或 https:// 开头'
const missing = `交换机地址需包含主机与端口，形如 ${SWITCH_EXAMPLE}`
const malformed = `交换机地址格式不正确，形如 ${SWITCH_EXAMPLE}`

describe('validateSwitchIp', () => {
  it.each([
    ['http://192.168.1.10:8080', null],
    ['  https://switch.local:8443/forward ', null],
    ['HTTP://10.0.0.2:9000', null],
    ['https://[fd00::1]:8443', null],
    // The other scheme's default port is a port like any other.
    ['http://192.168.1.10:443', null],
    ['https://switch.local:80', null],
    // The scheme's own default port is dropped by URL parsing: it counts as missing.
    ['http://192.168.1.10:80', missing],
    ['HTTPS://switch.local:443/forward', missing],
    ['http://192.168.1.10:080', missing],
    ['192.168.1.10:8080', prefix],
    ['ftp://192.168.1.10:21', prefix],
    ['', prefix],
    ['http://192.168.1.10', missing],
    ['http://192.168.1.10:', missing],
    ['http://:8080', malformed],
    ['http://192.168.1.10:99999', malformed],
    ['http://192.168.1.10:80a', malformed],
    ['http://user@192.168.1.10:8080', malformed],
    ['http://bad host:8080', malformed],
  ])('%j → %s', (address, expected) => {
    expect(validateSwitchIp(address)).toBe(expected)
  })
})

describe('check answers and status tags', () => {
  it.each([
    [true, true],
    [1, true],
    ['1', true],
    ['true', true],
    [false, false],
    [0, false],
    ['0', false],
    ['yes', false],
    [undefined, false],
  ])('success %j counts as %s', (value, expected) => {
    expect(isCheckSuccess(value)).toBe(expected)
  })

  it('reads the review and authorisation states as texts, unknown ones by their fallback', () => {
    expect([0, 1, 2, 7].map((s) => auditTag(statusText(s)))).toEqual([
      { text: '审核中', type: 'warning' },
      { text: '审核通过', type: 'success' },
      { text: '审核驳回', type: 'danger' },
      { text: '未提交', type: 'info' },
    ])
    expect(auditTag(statusText(undefined)).text).toBe('未提交')
    expect(['0', '1', '2', '9'].map((s) => authTag(s))).toEqual([
      { text: '未授权', type: 'info' },
      { text: '已授权', type: 'success' },
      { text: '授权失效', type: 'danger' },
      { text: '未知', type: 'info' },
    ])
    expect(statusText(null)).toBeUndefined()
  })
})

describe('medicalFormOf', () => {
  it('carries only the insurance fields, as texts, never the payment and invoice settings', () => {
    const form = medicalFormOf({
      id: 2,
      mechanismNumber: 'P33010600456',
      medicalType: 1,
      alipayAppId: 'app',
      wechatAppSecret: 'secret',
      organizationName: '安康大药房（文一店）',
    })
    expect(form).toEqual({
      id: 2,
      mechanismName: '',
      regionalNumber: '',
      mechanismNumber: 'P33010600456',
      medicalType: '1',
      medinsType: '',
      medical: '',
      medicalIp: '',
      localClearingHouseCode: '',
    })
  })
})
