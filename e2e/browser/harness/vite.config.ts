import { defineConfig, mergeConfig } from 'vite'
import { fileURLToPath, URL } from 'node:url'
import base from '../../../vite.config.ts'

// The widget harness is built with the application's own settings, under /harness/, beside a
// copy of the application's dist/.
// strict.html is the same harness with a marked style element, so it is served with the style nonce
// the application page gets.
const page = (name: string) => fileURLToPath(new URL(name, import.meta.url))
export default defineConfig((env) =>
  mergeConfig(typeof base === 'function' ? base(env) : base, {
    root: fileURLToPath(new URL('.', import.meta.url)),
    base: '/harness/',
    envDir: fileURLToPath(new URL('../../../config', import.meta.url)),
    publicDir: false,
    build: {
      emptyOutDir: true,
      rolldownOptions: { input: { index: page('index.html'), strict: page('strict.html') } },
    },
  }),
)
