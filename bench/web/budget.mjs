// Prints the brotli sizes of what the browser loads before the login page can render (the page's
// module script, its preloads and style sheets, and the login route's chunk with its static
// imports and styles), against the 250 KiB goal, and the largest chunk loaded later.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'

const dist = process.argv[2]
const manifest = JSON.parse(readFileSync(join(dist, '.vite/manifest.json'), 'utf8'))
const GOAL = 250 * 1024

const brotli = (file) =>
  brotliCompressSync(readFileSync(join(dist, file)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } })
    .length

const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry)
const loginKey =
  Object.keys(manifest).find((k) => k.includes('pages/login/') && manifest[k].isDynamicEntry) ??
  Object.keys(manifest).find((k) => k.endsWith('pages/NotBuilt.vue'))

const first = new Set()
const visit = (key) => {
  const chunk = manifest[key]
  if (!chunk || first.has(chunk.file)) return
  first.add(chunk.file)
  for (const css of chunk.css ?? []) first.add(css)
  for (const imp of chunk.imports ?? []) visit(imp)
}
visit(entryKey)
if (loginKey) visit(loginKey)

let total = 0
const rows = [...first].map((file) => {
  const size = brotli(file)
  total += size
  return [file, size]
})
rows.sort((a, b) => b[1] - a[1])
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`
console.log(`before the login page renders (login chunk: ${loginKey ?? 'none'}):`)
for (const [file, size] of rows) console.log(`  ${kib(size).padStart(10)}  ${file}`)
console.log(`  total ${kib(total)} brotli; goal under ${kib(GOAL)}: ${total < GOAL ? 'met' : 'MISSED'}`)

const later = Object.values(manifest)
  .map((c) => c.file)
  .filter((f) => f.endsWith('.js') && !first.has(f))
  .map((f) => [f, brotli(f)])
  .sort((a, b) => b[1] - a[1])
if (later.length) console.log(`largest later-loaded chunk: ${later[0][0]} ${kib(later[0][1])} brotli`)
