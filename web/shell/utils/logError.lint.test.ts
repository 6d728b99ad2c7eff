// @vitest-environment node
import { Linter } from 'eslint'
import tseslint from 'typescript-eslint'
import { expect, it } from 'vitest'
// @ts-expect-error: the gate's configuration is plain JavaScript, without types
import config from '../../../eslint.config.js'

// The gate's own rule, taken from the configuration the web gate runs.
type Plugin = NonNullable<Linter.Config['plugins']>[string]
const local = (config as Linter.Config[]).find((c) => c.plugins?.local)?.plugins?.local as Plugin

function flagged(code: string): number {
  const linter = new Linter({ configType: 'flat' })
  return linter.verify(
    code,
    {
      files: ['**/*.ts'],
      languageOptions: { parser: tseslint.parser as Linter.Parser },
      plugins: { local },
      rules: { 'local/no-raw-request-log': 'error' },
    },
    'page.ts',
  ).length
}

it.each([
  ['a catch binding', "try { await f() } catch (error) { console.error('[x]', error) }", 1],
  ['a .catch() handler', "f().catch((e) => console.warn('[x]', e))", 1],
  ['a .then() rejection handler', "f().then(() => 1, (e: unknown) => console.error('[x]', e))", 1],
  [
    'the request configuration of a caught error',
    'try { g() } catch (e) { console.error(e.config.headers) }',
    1,
  ],
  ['through logRequestError', "try { await f() } catch (error) { logRequestError('[x]', error) }", 0],
  ['through describeFailure', "f().catch((e) => console.warn('[x]', describeFailure(e)))", 0],
  ['only its message', "try { g() } catch (e) { console.error('[x]', e.message) }", 0],
  ['a value that is no caught error', "const e = 1; f().then((r) => console.log('[x]', r, e))", 0],
])('a console line with %s is refused when it can carry the request', (_, code, count) => {
  expect(flagged(code)).toBe(count)
})
