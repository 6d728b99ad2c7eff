// The settlement assistant stand-in for the browser tests that need it: started on a free port with
// fresh data, stopped by the test file that started it, and its control call.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startService } from '../services.mjs'
import { PAGE_ORIGIN, assistantAddress } from './lib.mjs'

const ROOT = resolve(new URL('../..', import.meta.url).pathname)
const BUILD = resolve(ROOT, process.env.BUILD_DIR ?? 'build')
const BINARY = join(BUILD, 'services/assistant/torvanel-assistant')
// The running assistant's address: a free port of this test file, so files on parallel workers
// never meet; a restart keeps it, so a page already open reconnects.
export let ASSISTANT = 'http://127.0.0.1:18889'

/**
 * Starts the assistant and resolves with a function that stops it. Without `dataDir` it runs on fresh
 * data of its own, removed when it stops; with one (kept across a restart) the caller removes it, and
 * `reset: false` starts on what the last run left there. It listens on this file's assistant address
 * (lib.mjs), which ASSISTANT then names.
 */
export async function startAssistant({ dataDir, reset = true } = {}) {
  const own = !dataDir
  dataDir ??= await mkdtemp(join(tmpdir(), 'torvanel-assistant-'))
  ASSISTANT = await assistantAddress()
  const args = [
    '--listen',
    new URL(ASSISTANT).host,
    '--data',
    dataDir,
    '--quiet',
    '--allow-origin',
    PAGE_ORIGIN,
  ]
  if (reset) args.push('--reset')
  const server = await startService(BINARY, args, 'assistant')
  return async () => {
    await server.stop()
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
