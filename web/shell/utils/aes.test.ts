import { existsSync, readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { aesDecrypt, aesEncrypt } from '@/shell/utils/aes'

// Reference ciphertexts made with the OpenSSL command line (AES-ECB, PKCS#7, Base64).
const opensslVectors = [
  { key: '1234567890123456', plaintext: 'hello', ciphertext: '67fHA+Z12z2jlwOLTBeCPA==' },
  { key: '1234567890123456', plaintext: '密码Pa$$w0rd', ciphertext: 'mbqMA2OmxDUaDE3dTsJJzg==' },
  { key: '1234567890123456', plaintext: '', ciphertext: 'BQGHoM3lqYcsurCRq3PlUw==' },
  { key: 'abcdefghijklmnopqrstuvwx', plaintext: 'hello', ciphertext: 'daGg/npNQROBjfRcEArepg==' },
  {
    key: '0123456789abcdef0123456789abcdef',
    plaintext: '密码Pa$$w0rd',
    ciphertext: '7aKMnSXOSIo1f677C20u7Q==',
  },
]

// The business server's tests check its decryption against the same file.
// (Joined by hand: Vite rewrites new URL(relative, import.meta.url) into a page address.)
const sharedFile = join(
  dirname(fileURLToPath(import.meta.url)),
  '../../../services/common/tests/aes_vectors.json',
)
const shared: typeof opensslVectors = existsSync(sharedFile)
  ? JSON.parse(readFileSync(sharedFile, 'utf8'))
  : []

describe('aesEncrypt / aesDecrypt', () => {
  it.each(opensslVectors)('matches OpenSSL for key of $key.length bytes: "$plaintext"', (v) => {
    expect(aesEncrypt(v.plaintext, v.key)).toBe(v.ciphertext)
    expect(aesDecrypt(v.ciphertext, v.key)).toBe(v.plaintext)
  })

  it('matches the vectors shared with the business server', () => {
    expect(shared.length).toBeGreaterThan(0)
    for (const v of shared) {
      expect(aesEncrypt(v.plaintext, v.key)).toBe(v.ciphertext)
      expect(aesDecrypt(v.ciphertext, v.key)).toBe(v.plaintext)
    }
  })

  it('a captcha uuid key round-trips; another key of the same length does not', () => {
    const key = '3f2a9c1e-77b0-4d6e-9a55-0c1d2e3f4a5b'.replace(/-/g, '')
    const other = 'ffffffffffffffffffffffffffffffff'
    const c = aesEncrypt('Secret-123', key)
    expect(aesDecrypt(c, key)).toBe('Secret-123')
    let wrong: string | Error
    try {
      wrong = aesDecrypt(c, other)
    } catch (e) {
      wrong = e as Error
    }
    expect(wrong).not.toBe('Secret-123')
  })
})
