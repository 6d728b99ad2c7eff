import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import AutoImport from 'unplugin-auto-import/vite'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'
import { fileURLToPath, URL } from 'node:url'

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url))

// Hosts, keys and addresses come from config/.env (and the untracked .env.local),
// the same files the C++ build reads. Only TORVANEL_* keys reach the page (import.meta.env and
// the %TORVANEL_*% markers of index.html).
export default defineConfig(() => {
  return {
    root: 'web',
    envDir: '../config',
    // VITE_ keys are the insurance channel's own settings (assistant address, transport switches).
    envPrefix: ['TORVANEL_', 'VITE_'],
    publicDir: 'public',
    plugins: [
      vue(),
      // Element Plus on demand: components used in templates and the message APIs bring their styles.
      AutoImport({ resolvers: [ElementPlusResolver()], dts: here('./web/auto-imports.d.ts') }),
      Components({ resolvers: [ElementPlusResolver()], dts: here('./web/components.d.ts'), dirs: [] }),
    ],
    resolve: {
      alias: {
        '@': here('./web'),
        // Its package entry is the UMD build, which pulls a whole second copy of Vue into the bundle.
        'sign-canvas-plus': here('./node_modules/sign-canvas-plus/lib/sign-canvas-plus.es.js'),
      },
    },
    server: { port: 9001, strictPort: true },
    build: {
      outDir: '../dist',
      emptyOutDir: true,
      assetsInlineLimit: 0,
      // The polyfill is an inline script of Vite's own, which the page's policy would refuse.
      modulePreload: { polyfill: false },
      rolldownOptions: {
        output: {
          // The libraries the start-up script needs get chunks of their own, preloaded by the page.
          // From the widget library that is the icon set (every icon is registered by name) and
          // the locale; the rest of its shared code stays in the chunks of the screens that use
          // it, so the page does not load and run it before DOMContentLoaded.
          codeSplitting: {
            groups: [
              { name: 'vue', test: /node_modules[\\/](@vue|vue|vue-router|pinia)[\\/]/, priority: 20 },
              {
                name: 'element-plus',
                test: /node_modules[\\/](@element-plus[\\/]icons-vue|element-plus[\\/]es[\\/]locale)[\\/]/,
                priority: 10,
              },
            ],
          },
        },
      },
    },
  }
})
