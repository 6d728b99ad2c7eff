/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly TORVANEL_BUSINESS_SERVER?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, any>
  export default component
}

declare module 'vue3-print-nb' {
  import type { Plugin } from 'vue'
  const print: Plugin
  export default print
}
