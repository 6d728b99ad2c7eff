// Calls of the auth and merchant areas that the login page, the layout and the lock screen make.
import { apiClient } from '@/shell/api/client'
import type { LoginUser, MenuNode } from '@/shell/types'

export interface CaptchaResult {
  /** the image source */
  code: string
  uuid: string
}

/** The image captcha an SMS call carries once the server has asked for it (code 428). */
export interface SmsCaptcha {
  uuid: string
  captchaCode: string
}

/** The answer code of a call that must carry the image captcha before the server goes on. */
export const CAPTCHA_NEEDED = 428

export interface QrcodeResult {
  imageBase: string
  uuid: string
}

export const getCaptcha = () => apiClient.get<CaptchaResult>('/auth-api/v1/auth/captcha/easy')

export const authLogin = (form: Record<string, unknown>) =>
  apiClient.post<LoginUser>('/auth-api/v1/auth/login', form)

export const sendSmsCode = (mobile: string, captcha?: SmsCaptcha) =>
  apiClient.post<null>('/auth-api/v1/auth/captcha/smsCode', { mobile, ...captcha })

export const authSmsLogin = (mobile: string, smsCode: string, captcha?: SmsCaptcha) =>
  apiClient.post<LoginUser>('/auth-api/v1/auth/sms/login', { mobile, smsCode, ...captcha })

export const getWechatQrcode = () => apiClient.get<QrcodeResult>('/auth-api/v1/auth/wechat/qrcode')

export const wechatLogin = (uuid: string) =>
  apiClient.get<LoginUser>('/auth-api/v1/auth/wechat/login', { params: { uuid } })

export const getMenuList = () => apiClient.get<MenuNode[]>('/merchant-api/v1/merchant/menu/list')

export const getMenuButtons = () => apiClient.get<string[]>('/merchant-api/v1/merchant/menu/button')

/** imageType 1: the logo; 2: the carousel pictures. */
export const getImageList = (imageType: 1 | 2) =>
  apiClient.get<string[]>('/merchant-api/v1/image/list', { params: { imageType } })

export const sendForgetSmsCode = (mobile: string, captcha?: SmsCaptcha) =>
  apiClient.post<null>('/auth-api/v1/auth/captcha/forget/smsCode', { mobile, ...captcha })

/** With the image captcha, once asked for, its uuid is also the key of the password. */
export const resetPassword = (body: {
  mobile: string
  code: string
  password: string
  uuid: string
  captchaCode?: string
}) => apiClient.post<null>('/auth-api/v1/auth/forget/password', body)

export const authLogout = () => apiClient.post<null>('/auth-api/v1/auth/logout')

export const updatePassword = (body: {
  uuid: string
  mobile: string
  password: string
  newPassword: string
}) => apiClient.post<null>('/auth-api/v1/auth/update/password', body)
