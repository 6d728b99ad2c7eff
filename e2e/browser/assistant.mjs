// The settlement assistant stand-in for the browser tests that need it: started on its fixed
// address with fresh data, stopped by the test file that started it, and its control call.
import { spawn } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { WAIT_MS } from './lib.mjs'

const ROOT = resolve(new URL('../..', import.meta.url).pathname)
const BUILD = resolve(ROOT, process.env.BUILD_DIR ?? 'build')
const BINARY = join(BUILD, 'services/assistant/torvanel-assistant')
export const ASSISTANT = 'http://127.0.0.1:18889'

/**
 * Starts the assistant and resolves with a function that stops it. Without `dataDir` it runs on fresh
 * data of its own, removed when it stops; with one (kept across a restart) the caller removes it, and
 * `reset: false` starts on what the last run left there.
 */
export async function startAssistant({ dataDir, reset = true } = {}) {
  const own = !dataDir
  dataDir ??= await mkdtemp(join(tmpdir(), 'torvanel-assistant-'))
  const args = ['--listen', '127.0.0.1:18889', '--data', dataDir, '--quiet']
  if (reset) args.push('--reset')
  const child = spawn(BINARY, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  const exited = new Promise((r) => child.once('exit', r))
  await new Promise((ok, fail) => {
    let out = ''
    const timer = setTimeout(() => fail(new Error(`assistant did not start: ${out}`)), WAIT_MS)
    child.stdout.on('data', (d) => {
      out += d
      if (out.includes('listening on http://127.0.0.1:18889')) {
        clearTimeout(timer)
        ok()
      }
    })
    child.stderr.on('data', (d) => (out += d))
    child.on('exit', () => {
      clearTimeout(timer)
      fail(new Error(`assistant exited: ${out}`))
    })
  })
  return async () => {
    child.kill('SIGTERM')
    await exited
    if (own) await rm(dataDir, { recursive: true, force: true })
  }
}

/** The test harness's control call: faults, the card in the reader, the scanned voucher. */
export async function control(body) {
  const res = await fetch(`${ASSISTANT}/__control`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  return (await res.json()).result
}
