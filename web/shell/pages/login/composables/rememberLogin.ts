// The remembered login: the user name and password, encrypted under a build setting, kept in the
// persistent storage. Values written under one key read back only under that key.
import { aesDecrypt, aesEncrypt } from '@/shell/utils/aes'
import { LocalKey } from '@/shell/session'

export const REMEMBER_LOGIN_KEY: string = import.meta.env.TORVANEL_REMEMBER_LOGIN_KEY || 'wqtrnvzkbxjcmyld'

export interface RememberedLogin {
  username: string
  password: string
}

export function saveRememberedLogin(value: RememberedLogin, key = REMEMBER_LOGIN_KEY): void {
  const text = JSON.stringify({ username: value.username, password: value.password })
  localStorage.setItem(LocalKey.REMEMBER_LOGIN, aesEncrypt(text, key))
}

export function forgetRememberedLogin(): void {
  localStorage.removeItem(LocalKey.REMEMBER_LOGIN)
}

/** The stored login, or null when there is none or it cannot be read (another key, damage). */
export function readRememberedLogin(key = REMEMBER_LOGIN_KEY): RememberedLogin | null {
  const stored = localStorage.getItem(LocalKey.REMEMBER_LOGIN)
  if (!stored) return null
  try {
    const value = JSON.parse(aesDecrypt(stored, key)) as Partial<RememberedLogin>
    if (!value || typeof value !== 'object') return null
    return { username: String(value.username ?? ''), password: String(value.password ?? '') }
  } catch {
    return null
  }
}
