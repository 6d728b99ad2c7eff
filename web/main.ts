import { createApp, h } from 'vue'

// Minimal start-up; the web shell core replaces this with the full application.
if (localStorage.getItem('isDark') === 'true') document.documentElement.classList.add('dark')
else document.documentElement.classList.remove('dark')
createApp({ render: () => h('div', { id: 'torvanel-root' }, 'Torvanel') }).mount('#app')
requestAnimationFrame(() => document.getElementById('app-loading')?.remove())
