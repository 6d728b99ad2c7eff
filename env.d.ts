/// <reference types="vite/client" />

// Build settings from config/.env that the page reads.
interface ImportMetaEnv {
  readonly TORVANEL_BUSINESS_SERVER?: string
  /** The DRG view service's base address; shipped as http://127.0.0.1:18888. */
  readonly TORVANEL_DRG_VIEW_URL?: string
  readonly TORVANEL_CUSTOMER_SERVICE_URL?: string
  readonly TORVANEL_MAKER_SITE_HOST?: string
  readonly TORVANEL_REMEMBER_LOGIN_KEY?: string
  readonly TORVANEL_CHS_PLATFORM_URL?: string
  readonly TORVANEL_CHS_INSTITUTION_LOGIN_URL?: string
  readonly TORVANEL_CHS_CODE_URL?: string
  readonly TORVANEL_CHS_SERVICE_CATALOGUE_URL?: string
  /** The map picker's centre when the institution has no stored place: "lng,lat". */
  readonly VITE_MAP_CENTER?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

declare module 'vue3-print-nb' {
  import type { Plugin } from 'vue'
  const print: Plugin
  export default print
}
