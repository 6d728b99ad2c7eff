import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'
import { fileURLToPath, URL } from 'node:url'
import { availableParallelism } from 'node:os'

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url))
const elementPlusCjs = here('./node_modules/element-plus/lib/index.js')

export default defineConfig({
  plugins: [
    vue(),
    Components({ resolvers: [ElementPlusResolver({ importStyle: false })], dts: false, dirs: [] }),
  ],
  resolve: {
    alias: [
      { find: '@', replacement: here('./web') },
      // Under Vitest the ES build's form validation passes silently; the CommonJS build behaves.
      // Every spelling maps to the one CommonJS copy so components and APIs share one instance.
      { find: /^element-plus(\/es)?$/, replacement: elementPlusCjs },
      {
        find: /^element-plus\/es\/locale\/lang\/(.*)\.mjs$/,
        replacement: here('./node_modules/element-plus/lib/locale/lang/$1.js'),
      },
      { find: /^element-plus\/es\/.*\/style\/css$/, replacement: here('./web/shell/testing/empty.css') },
      // Its package entry (UMD) crashes on import here.
      {
        find: 'sign-canvas-plus',
        replacement: here('./node_modules/sign-canvas-plus/lib/sign-canvas-plus.es.js'),
      },
    ],
  },
  test: {
    environment: 'happy-dom',
    include: ['web/**/*.test.ts'],
    css: false,
    restoreMocks: true,
    setupFiles: ['web/shell/testing/setup.ts'],
    // A mounted page imports and renders Element Plus, which on a loaded machine takes seconds; the
    // limits only guard against a hang, they never judge speed.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Half the cores, at least one, in place of the default all-but-one: the main process transforms
    // the sources the workers import, and on a shared machine fewer busy workers finish sooner.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
})
