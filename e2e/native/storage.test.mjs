// Persistent storage survives a restart; session storage ends with the window.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { Session, freshProfile } from './lib.mjs'

test('localStorage is kept across two starts and sessionStorage is not', async () => {
  const profile = freshProfile()
  const token = `kept-${Date.now()}`
  const first = await Session.start({ profile })
  try {
    await first.exec(`localStorage.setItem('e2e', arguments[0]); sessionStorage.setItem('e2e', 'dropped')`, [
      token,
    ])
    assert.equal(await first.exec(`return sessionStorage.getItem('e2e')`), 'dropped')
  } finally {
    await first.end()
  }
  assert.ok(existsSync(join(profile.XDG_DATA_HOME, 'com.halvoran.hospital')), 'profile under the identifier')

  const second = await Session.start({ profile })
  try {
    const seen = await second.exec(`return [localStorage.getItem('e2e'), sessionStorage.getItem('e2e')]`)
    assert.deepEqual(seen, [token, null])
  } finally {
    await second.end()
  }
})
