// The cache keys of clang-tidy's runs: one line "unit<TAB>key" per translation unit that the build's
// dependency log knows. A key covers everything a run's verdict depends on: the tool's version, every
// .clang-tidy of the tree, the header filter the unit runs with, its compile commands and the bytes of
// every file it includes (ours and the system's), each named relative to the checkout, so that a fresh
// clone in another folder finds the verdicts of an earlier one. A unit the log does not know (not
// built yet) gets no key and always runs.
//
//   node tidy-keys.mjs ROOT COMPILE_DB UNITS_FILE FILTERS_FILE TIDY_VERSION CONFIG_FILE... < ninja -t deps
// FILTERS_FILE holds "unit<TAB>filter" lines.
import { createHash } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { normalize, resolve } from 'node:path'

const [root, dbPath, unitsPath, filtersPath, version, ...configs] = process.argv.slice(2)
const build = resolve(dbPath, '..')
const relative = (p) => (p.startsWith(`${root}/`) ? p.slice(root.length + 1) : p)
// Filters name files as regular expressions, with the checkout's path escaped as one.
const rootPattern = root.replace(/[[\]\\.*^$+?(){}|]/g, '\\$&')
const filterText = (filter) => filter.split(rootPattern).join('<root>').split(root).join('<root>')
const lines = (path) => readFileSync(path, 'utf8').split('\n').filter(Boolean)

const units = new Set(lines(unitsPath))
const filterOf = new Map(lines(filtersPath).map((l) => l.split('\t')))
const commandsOf = new Map()
for (const entry of JSON.parse(readFileSync(dbPath, 'utf8'))) {
  const file = normalize(resolve(entry.directory, entry.file))
  const command = (entry.command ?? entry.arguments.join(' ')).split(root).join('<root>')
  commandsOf.set(file, [...(commandsOf.get(file) ?? []), command])
}

// The dependency log: a block per object, its first line the unit's own source.
const depsOf = new Map()
let deps = null
for (const line of readFileSync(0, 'utf8').split('\n')) {
  if (/^\S.*: #deps/.test(line)) deps = undefined
  else if (/^\s+\S/.test(line) && deps !== null) {
    const path = normalize(resolve(build, line.trim()))
    if (deps === undefined) {
      deps = units.has(path) ? (depsOf.get(path) ?? new Set([path])) : null
      if (deps) depsOf.set(path, deps)
    } else deps.add(path)
  }
}

const contentHash = new Map()
const hashOf = (path) => {
  if (!contentHash.has(path)) {
    let digest = 'missing'
    try {
      digest = createHash('sha256').update(readFileSync(path)).digest('hex')
    } catch {
      // A file gone since the build: the key changes, so the unit runs.
    }
    contentHash.set(path, digest)
  }
  return contentHash.get(path)
}

const common = createHash('sha256').update(version)
for (const config of configs) common.update(`\0${relative(config)}\0`).update(readFileSync(config))
const commonDigest = common.digest('hex')

for (const [unit, files] of depsOf) {
  const key = createHash('sha256').update(commonDigest)
  key.update(`\0${relative(unit)}\0${filterText(filterOf.get(unit) ?? '')}\0`)
  for (const command of (commandsOf.get(unit) ?? []).sort()) key.update(`${command}\0`)
  // In the order of the names the key holds, which is the same in every clone.
  const named = [...files]
    .map((file) => [relative(file), file])
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
  for (const [name, file] of named) key.update(`${name}\0${hashOf(file)}\0`)
  console.log(`${unit}\t${key.digest('hex')}`)
}
