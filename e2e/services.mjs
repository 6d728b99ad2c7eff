// The stand-in services as test files start them: on a free loopback port (`--listen 127.0.0.1:0`),
// their address read from the line "listening on http://HOST:PORT" each prints once it serves.
import { spawn } from 'node:child_process'

// A hang guard only: a loaded machine may take long to start a server, a broken one never does.
const START_LIMIT_MS = 120_000

/**
 * Starts `binary` with `args` (which name `--listen 127.0.0.1:0`) and resolves with its origin,
 * its output so far (for failure messages) and `stop()`, which ends it and waits for its exit.
 * The server also goes when the test process exits, however it exits.
 */
export async function startService(binary, args, name = binary) {
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  const kill = () => child.kill('SIGKILL')
  process.once('exit', kill)
  const exited = new Promise((r) => child.once('exit', r))
  const output = { text: '' }
  const origin = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${name} did not start: ${output.text}`)), START_LIMIT_MS)
    const seen = (d) => {
      output.text += d
      const m = /listening on (http:\/\/[\w.]+:\d+)/.exec(output.text)
      if (m) {
        clearTimeout(timer)
        ok(m[1])
      }
    }
    child.stdout.on('data', seen)
    child.stderr.on('data', seen)
    child.once('exit', (code) => {
      clearTimeout(timer)
      fail(new Error(`${name} exited (${code}): ${output.text}`))
    })
  })
  return {
    origin,
    output,
    stop: async () => {
      process.off('exit', kill)
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      await exited
    },
  }
}
