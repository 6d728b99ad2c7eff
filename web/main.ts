// Page start-up: runs once per page load, in this order.
import '@/shell/styles/index.css'

import { createApp } from 'vue'
import { createPinia } from 'pinia'
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate'
import * as ElementPlusIconsVue from '@element-plus/icons-vue'
import { provideGlobalConfig } from 'element-plus'
import zhCn from 'element-plus/es/locale/lang/zh-cn.mjs'
import print from 'vue3-print-nb'
import App from '@/shell/App.vue'
import { router } from '@/shell/router'
import { permissions } from '@/shell/directives/permissions'
import { focus } from '@/shell/directives/focus'
import { installDevConsoleTriggers } from '@/shell/devConsole'
import { probeAssistantOnStartup } from '@/insurance/startupProbe'

// The start-up benchmark reads these two marks (where this script began, when the app was mounted).
performance.mark('start-up:begin')

// 1. Theme first, so the first screen is already in the right colours.
if (localStorage.getItem('isDark') === 'true') document.documentElement.classList.add('dark')
else document.documentElement.classList.remove('dark')

// 2. Application and store.
const app = createApp(App)
const pinia = createPinia()
pinia.use(piniaPluginPersistedstate)

// 3. Every icon under its own name, so menu and popover data can name icons as text.
for (const [name, component] of Object.entries(ElementPlusIconsVue)) app.component(name, component)

// 4. Directives.
app.directive('permissions', permissions)
app.directive('focus', focus)

// 5. Store, router, widget library (components load on demand; the locale is global), print.
app.use(pinia)
app.use(router)
provideGlobalConfig({ locale: zhCn }, app, true)
app.use(print)

// 6. Mount, 7. drop the splash on the next frame.
app.mount('#app')
performance.mark('start-up:mounted')
requestAnimationFrame(() => document.getElementById('app-loading')?.remove())

// 8. Console triggers, 9. assistant probe (never awaited).
installDevConsoleTriggers()
probeAssistantOnStartup()
