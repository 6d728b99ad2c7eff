import AES from 'crypto-js/aes'
import Utf8 from 'crypto-js/enc-utf8'
import ECB from 'crypto-js/mode-ecb'
import Pkcs7 from 'crypto-js/pad-pkcs7'

// Password fields travel encrypted with the captcha uuid as key; the key text is used whole, so its
// byte length picks AES-128, -192 or -256.

export function aesEncrypt(text: string, key: string): string {
  return AES.encrypt(Utf8.parse(text), Utf8.parse(key), { mode: ECB, padding: Pkcs7 }).toString()
}

/** The reverse of aesEncrypt. A wrong key either throws (bad UTF-8) or yields garbage. */
export function aesDecrypt(base64: string, key: string): string {
  return AES.decrypt(base64, Utf8.parse(key), { mode: ECB, padding: Pkcs7 }).toString(Utf8)
}
