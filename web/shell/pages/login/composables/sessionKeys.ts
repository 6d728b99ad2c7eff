import { getSessionItem, SessionKey, setSessionItem } from '@/shell/session'

export { getSessionItem, SessionKey, setSessionItem }

// Kept across a change of user: the captcha uuid of this page and the logo it shows.
const KEPT = new Set<string>([SessionKey.UUID, SessionKey.MERCHANT_LOGO])

/** Removes every session key a working user leaves behind. */
export function removeWorkingKeys(): void {
  const keys: string[] = []
  for (let i = 0; i < sessionStorage.length; i++) {
    const key = sessionStorage.key(i)
    if (key !== null && !KEPT.has(key)) keys.push(key)
  }
  for (const key of keys) sessionStorage.removeItem(key)
}
