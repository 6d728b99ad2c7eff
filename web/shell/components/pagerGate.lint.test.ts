// @vitest-environment node
import { Linter } from 'eslint'
import pluginVue from 'eslint-plugin-vue'
import vueParser from 'vue-eslint-parser'
import { expect, it } from 'vitest'
// @ts-expect-error: the gate's configuration is plain JavaScript, without types
import config from '../../../eslint.config.js'

// The gate's block refusing a pager of a page's own, as the web gate runs it.
const gate = (config as Linter.Config[]).find((c) => c.rules?.['vue/no-restricted-syntax'])!

function flagged(template: string, file: string): number {
  const linter = new Linter({ configType: 'flat' })
  return linter.verify(
    `<template><div>${template}</div></template>`,
    [
      { files: ['**/*.vue'], languageOptions: { parser: vueParser }, plugins: { vue: pluginVue as never } },
      gate,
    ],
    file,
  ).length
}

it.each([
  ['el-pagination in a page', '<el-pagination :total="1" />', 'web/drg/pages/X.vue', 1],
  ['ElPagination in a component', '<ElPagination :total="1" />', 'web/ward/components/X.vue', 1],
  ['the shell pager in a page', '<ListPager :pagination="p" />', 'web/drg/pages/X.vue', 0],
  [
    'el-pagination in the shell pager itself',
    '<el-pagination :total="1" />',
    'web/shell/components/ListPager.vue',
    0,
  ],
  ['a table', '<el-table :data="[]" />', 'web/drg/pages/X.vue', 0],
])('%s', (_, template, file, count) => {
  expect(flagged(template, file)).toBe(count)
})
