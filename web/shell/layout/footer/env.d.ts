interface ImportMetaEnv {
  /** The customer-service chat address opened from the footer (config/.env). */
  readonly TORVANEL_CUSTOMER_SERVICE_URL?: string
}
