// Build settings of the insurance channel (config/.env; only TORVANEL_* keys reach the page).
interface ImportMetaEnv {
  /** The assistant's WebSocket address; the shipped value is ws://127.0.0.1:18889/chs/ws/medical. */
  readonly VITE_CHS_WEBSOCKET_URL?: string
  /** "true" sends the atomic transactions and the settle steps over the WebSocket. */
  readonly VITE_USE_WEBSOCKET?: string
  /** Any value but "false" (or empty) lets the atomic transactions use the WebSocket. */
  readonly VITE_CHS_ATOMIC_WS_ENABLED?: string
  /** Development override of the settle-step channel: WS, HTTP, HIS or MOCK. */
  readonly VITE_CHS_CHANNEL?: string
}
