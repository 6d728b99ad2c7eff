import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

// Hosts, keys and addresses come from config/.env (and the untracked .env.local),
// the same files the C++ build reads. Only TORVANEL_* keys reach the page (import.meta.env and
// the %TORVANEL_*% markers of index.html).
export default defineConfig(() => {
  return {
    root: 'web',
    envDir: '../config',
    envPrefix: 'TORVANEL_',
    publicDir: 'public',
    plugins: [vue()],
    resolve: { alias: { '@': fileURLToPath(new URL('./web', import.meta.url)) } },
    server: { port: 9001, strictPort: true },
    build: {
      outDir: '../dist',
      emptyOutDir: true,
      assetsInlineLimit: 0,
      // The polyfill is an inline script of Vite's own, which the page's policy would refuse.
      modulePreload: { polyfill: false },
    },
  }
})
