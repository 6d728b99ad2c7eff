// The web gate: `npx --no-install eslint --max-warnings 0 .` from the repository root.
import js from '@eslint/js'
import globals from 'globals'
import tseslint from 'typescript-eslint'
import pluginVue from 'eslint-plugin-vue'
import vueParser from 'vue-eslint-parser'

const typed = [
  'web/**/*.{ts,vue}',
  'env.d.ts',
  'vite.config.ts',
  'vitest.config.ts',
  'e2e/browser/harness/main.ts',
  'e2e/browser/harness/*Widgets.ts',
]
const tests = ['web/**/*.test.ts', 'web/**/testing/**']

// The folders under web/. Anything may import the shell; an area's api, types, utils, constants
// and components are open to every other area, its pages and composables are its own.
const areas = [
  'shell',
  'admin',
  'front-desk',
  'outpatient',
  'pharmacy',
  'stock',
  'insurance',
  'inpatient',
  'ward',
  'orders',
  'records',
  'drg',
]
const ownOnly = (area) => [`@/${area}/pages/**`, `@/${area}/composables/**`]
const keptApart = areas.map((area) => ({
  files: [`web/${area}/**/*.{ts,vue}`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          {
            group: areas.filter((other) => other !== area && other !== 'shell').flatMap(ownOnly),
            message:
              "Another area's pages and composables are its own: move what several areas use into the shell (or the area's api, types or utils).",
          },
        ],
      },
    ],
  },
}))

// The shell sits under every area and imports none of them: only their route tables (the router
// gathers them) and, in the footer, the insurance status it shows. What an area's screen needs from
// the shell is passed in (usePatientDetail takes its read) or lives in the shell.
const shellImports = (allowed) => ({
  'no-restricted-imports': [
    'error',
    {
      patterns: [
        {
          group: [
            ...areas
              .filter((area) => area !== 'shell' && !allowed.includes(area))
              .map((area) => `@/${area}/**`),
            ...areas.map((area) => `!@/${area}/routes`),
          ],
          message:
            'The shell imports no area but its route table: pass the call in, or move the piece to the shell or to its owner.',
        },
      ],
    },
  ],
})
const footerStatus = [
  'web/shell/layout/AppFooter.vue',
  'web/shell/layout/composables/useChsAssistantStatus.ts',
  'web/shell/layout/footer/footerTexts.ts',
]
const shellApart = [
  { files: ['web/shell/**/*.{ts,vue}'], rules: shellImports([]) },
  { files: footerStatus, rules: shellImports(['insurance']) },
]

// The business envelope is checked in one place (answered / succeeded of shell/utils/feedback.ts):
// a comparison of a `.code` with 200 anywhere else is refused, in every spelling the code has had
// (res.code, res?.code, Number(res?.code), either side of the operator).
const codeOf = (side) => [
  `[${side}.property.name='code']`,
  `[${side}.expression.property.name='code']`,
  `[${side}.callee.name='Number'][${side}.arguments.0.property.name='code']`,
  `[${side}.callee.name='Number'][${side}.arguments.0.expression.property.name='code']`,
]
const answerChecks = [
  ...codeOf('left').map((code) => `BinaryExpression[operator=/^[!=]==?$/][right.value=200]${code}`),
  ...codeOf('right').map((code) => `BinaryExpression[operator=/^[!=]==?$/][left.value=200]${code}`),
].map((selector) => ({
  selector,
  message: 'Check a business answer with answered() or succeeded() of @/shell/utils/feedback.',
}))

// A failed request is logged through logRequestError (@/shell/utils/logError), never as it is: an
// axios error carries its request configuration, the login token in the Authorization header
// included. The rule refuses a console call given a caught error (a catch clause's binding or the
// parameter of a .catch() or .then() rejection handler), or any part of it but its message, name or
// code; it cannot tell a request's failure from another, so every caught error goes the same way.
const safeErrorParts = new Set(['message', 'name', 'code'])
const isRejectionHandler = (fn) => {
  const call = fn.parent
  if (call?.type !== 'CallExpression' || call.callee.type !== 'MemberExpression') return false
  const method = call.callee.property.name
  return (method === 'catch' && call.arguments[0] === fn) || (method === 'then' && call.arguments[1] === fn)
}
const caughtError = (scope, name) => {
  for (let s = scope; s; s = s.upper) {
    const v = s.set.get(name)
    if (!v) continue
    const def = v.defs[0]
    if (!def) return false
    if (def.type === 'CatchClause') return true
    return def.type === 'Parameter' && isRejectionHandler(def.node)
  }
  return false
}
const noRawRequestLog = {
  meta: {
    type: 'problem',
    messages: {
      raw: 'Log a caught error through logRequestError() or describeFailure() of @/shell/utils/logError: it may carry the request headers and the login token.',
    },
    schema: [],
  },
  create(context) {
    return {
      "CallExpression[callee.type='MemberExpression'][callee.object.name='console']"(node) {
        const scope = context.sourceCode.getScope(node)
        for (const arg of node.arguments) {
          let target = arg
          while (
            target.type === 'MemberExpression' &&
            !(
              target.property.type === 'Identifier' &&
              !target.computed &&
              safeErrorParts.has(target.property.name)
            )
          )
            target = target.object
          if (target.type === 'Identifier' && caughtError(scope, target.name))
            context.report({ node: arg, messageId: 'raw' })
        }
      },
    }
  },
}

export default tseslint.config(
  {
    ignores: [
      'node_modules/',
      'dist/',
      'build/',
      'build-*/',
      // Copied into the page as they are.
      'web/public/vendor/',
      // Written by unplugin-auto-import and unplugin-vue-components on every build.
      'web/auto-imports.d.ts',
      'web/components.d.ts',
      // Page scripts injected by the native shell; the C++ build embeds them and their own tests drive them.
      'framework/js/',
      'context/js/',
      'services/',
      // The harness build config runs only under its own Vite; tsconfig.json does not take it in.
      'e2e/browser/harness/vite.config.ts',
    ],
  },

  // Plain modules of Node (the end-to-end drivers, the bench script, this file).
  {
    files: ['**/*.{js,mjs}'],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node } },
  },
  {
    // The drivers hand functions to page.evaluate(), which run in the browser.
    files: ['e2e/**/*.mjs', 'bench/browser/*.mjs', 'context/tests/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },

  // TypeScript and Vue with type information from tsconfig.json.
  ...tseslint.configs.recommendedTypeChecked.map((c) => ({ ...c, files: typed })),
  ...pluginVue.configs['flat/recommended'].map((c) => ({ ...c, files: ['web/**/*.vue'] })),
  {
    files: typed,
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: {
        project: './tsconfig.json',
        tsconfigRootDir: import.meta.dirname,
        extraFileExtensions: ['.vue'],
      },
    },
    rules: {
      eqeqeq: ['error', 'always'],
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-explicit-any': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Interceptors pass on what axios rejected with, whatever it is.
      '@typescript-eslint/prefer-promise-reject-errors': ['error', { allowThrowingUnknown: true }],
      // Server fields arrive as unknown and are shown through String(): that is their text form here.
      '@typescript-eslint/no-base-to-string': 'off',
      // It flags the widening casts that give reactive() state its type ('' as number | '').
      '@typescript-eslint/no-unnecessary-type-assertion': 'off',
      // An async function without await still turns its throws into rejections, as its callers expect.
      '@typescript-eslint/require-await': 'off',
    },
  },
  ...keptApart,
  ...shellApart,
  {
    files: ['web/**/*.{ts,vue}'],
    ignores: tests,
    plugins: { local: { rules: { 'no-raw-request-log': noRawRequestLog } } },
    rules: { 'local/no-raw-request-log': 'error' },
  },
  {
    files: ['web/**/*.{ts,vue}'],
    ignores: ['web/shell/utils/feedback.ts'],
    rules: { 'no-restricted-syntax': ['error', ...answerChecks] },
  },
  {
    // A product file stays under 700 lines (a single-file component whole: template, script and
    // style); a longer one is split by concern. Tests get no line cap.
    files: ['web/**/*.{ts,vue}'],
    ignores: tests,
    rules: { 'max-lines': ['error', { max: 700 }] },
  },
  {
    files: ['web/**/*.vue'],
    languageOptions: {
      parser: vueParser,
      parserOptions: { parser: tseslint.parser, sourceType: 'module' },
    },
    rules: {
      // Prettier owns the layout of templates; these stylistic rules fight it.
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
      'vue/multiline-html-element-content-newline': 'off',
      'vue/html-self-closing': 'off',
      'vue/html-indent': 'off',
      'vue/html-closing-bracket-newline': 'off',
      // The layout's parts are imported by name, never registered globally, so they clash with no element.
      'vue/multi-word-component-names': 'off',
    },
  },
  // A list's pager is the shell's ListPager (or RecordListFrame's): a page that writes its own
  // <el-pagination> drifts from the others in its layout, page sizes and the page a search starts at.
  // The template's element names are lower case here, so the one pattern holds either spelling.
  {
    files: ['web/**/*.vue'],
    ignores: ['web/shell/components/**'],
    rules: {
      'vue/no-restricted-syntax': [
        'error',
        {
          selector: 'VElement[name=/^el-?pagination$/]',
          message:
            'Page a list with ListPager or RecordListFrame of @/shell/components, not <el-pagination>.',
        },
      ],
    },
  },
  {
    files: tests,
    rules: {
      // Tests build partial doubles of modules and events on purpose.
      '@typescript-eslint/no-explicit-any': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      // expect(obj.method) and vi.fn() spies pass methods around without calling them.
      '@typescript-eslint/unbound-method': 'off',
    },
  },
)
