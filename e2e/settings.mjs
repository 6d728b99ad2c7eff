// Build settings as the builds read them: config/.env, overridden line by line by config/.env.local.
import { readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'

const repo = resolve(new URL('..', import.meta.url).pathname)

export function buildSetting(name) {
  let value
  for (const file of ['config/.env', 'config/.env.local']) {
    let text
    try {
      text = readFileSync(join(repo, file), 'utf8')
    } catch {
      continue
    }
    for (const line of text.split('\n')) {
      const m = /^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=(.*)$/.exec(line)
      if (m && m[1] === name) value = m[2].trim()
    }
  }
  return value
}
