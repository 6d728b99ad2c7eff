import { beforeEach, expect, it } from 'vitest'
import { readRememberedLogin, REMEMBER_LOGIN_KEY, saveRememberedLogin } from './rememberLogin'

beforeEach(() => localStorage.clear())

it('reads back what it stored, and nothing from a value written under another key', () => {
  expect(REMEMBER_LOGIN_KEY).toHaveLength(16)
  saveRememberedLogin({ username: 'admin', password: 'p@ss 中文' })
  expect(readRememberedLogin()).toEqual({ username: 'admin', password: 'p@ss 中文' })
  expect(localStorage.getItem('REMEMBER_LOGIN')).not.toContain('admin')

  saveRememberedLogin({ username: 'admin', password: 'x' }, 'abcdefghijklmnop')
  expect(readRememberedLogin()).toBeNull()
  localStorage.setItem('REMEMBER_LOGIN', 'not base64 at all')
  expect(readRememberedLogin()).toBeNull()
})
