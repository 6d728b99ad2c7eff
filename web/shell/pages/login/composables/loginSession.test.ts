import { beforeEach, describe, expect, it } from 'vitest'
import { applyLogin } from './loginSession'
import { getSessionItem, SessionKey, setSessionItem } from '@/shell/session'
import type { LoginUser } from '@/shell/types'

const user = (userId: number, stores: { id: number; organizationName: string }[] | undefined): LoginUser => ({
  token: `t${userId}`,
  tokenName: 'Authorization',
  tokenPrefix: 'Bearer',
  userId,
  merchantId: 1,
  pwdResetTime: null,
  storeList: stores,
})

const A = { id: 1, organizationName: '一号诊所' }
const B = { id: 2, organizationName: '二号药店' }

beforeEach(() => {
  sessionStorage.clear()
})

describe('applyLogin', () => {
  it('writes the login keys and the single institution', () => {
    expect(applyLogin(user(7, [A]))).toEqual([A])
    expect(getSessionItem(SessionKey.ACCESS_TOKEN)).toBe('t7')
    expect(getSessionItem(SessionKey.PWD_RESET_TIME)).toBe(null)
    expect(getSessionItem(SessionKey.MERCHANT_SHOP_LIST)).toEqual([A])
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(A)
  })

  it('a user with one institution replaces the institution an earlier user chose', () => {
    applyLogin(user(1, [A, B]))
    setSessionItem(SessionKey.MERCHANT_SHOPS, B)
    applyLogin(user(2, [A]))
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(A)
  })

  it.each([
    ['several institutions', [A, B]],
    ['no institution', []],
    ['a missing list', undefined],
  ])('%s leaves no institution until one is chosen', (_, stores) => {
    setSessionItem(SessionKey.MERCHANT_SHOPS, A)
    expect(applyLogin(user(1, stores))).toEqual(stores ?? [])
    expect(sessionStorage.getItem(SessionKey.MERCHANT_SHOPS)).toBeNull()
  })

  it("another user's login drops the working keys of the previous one; the same user's keeps them", () => {
    applyLogin(user(1, [A]))
    setSessionItem(SessionKey.OUTPATIENT_SETTING, { x: 1 })
    setSessionItem(SessionKey.INSUPLC_ADMDVS, '110000')
    setSessionItem('purchaseInboundDraft:9', { rows: [] })
    setSessionItem(SessionKey.UUID, 'u')

    applyLogin(user(1, [A]))
    expect(getSessionItem(SessionKey.OUTPATIENT_SETTING)).toEqual({ x: 1 })

    applyLogin(user(2, [B]))
    expect(sessionStorage.getItem(SessionKey.OUTPATIENT_SETTING)).toBeNull()
    expect(sessionStorage.getItem(SessionKey.INSUPLC_ADMDVS)).toBeNull()
    expect(sessionStorage.getItem('purchaseInboundDraft:9')).toBeNull()
    expect(getSessionItem(SessionKey.UUID)).toBe('u')
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(B)
  })
})
