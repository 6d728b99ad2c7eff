// The insurance channel's build settings, read at the moment of use (tests change them).

export const CHS_HTTP_BASE = 'http://127.0.0.1:18889'
export const CHS_DEFAULT_WS_URL = 'ws://127.0.0.1:18889/chs/ws/medical'

export interface ChsSettings {
  websocketUrl: string
  useWebSocket: string
  atomicWsEnabled: string
  channel: string
  production: boolean
}

export function chsSettings(): ChsSettings {
  const env = import.meta.env
  return {
    websocketUrl: env.VITE_CHS_WEBSOCKET_URL ?? '',
    useWebSocket: env.VITE_USE_WEBSOCKET ?? '',
    atomicWsEnabled: env.VITE_CHS_ATOMIC_WS_ENABLED ?? '',
    channel: env.VITE_CHS_CHANNEL ?? '',
    production: Boolean(env.PROD),
  }
}

/** The switch of the settle steps and the atomic transactions: true or "true". */
export function useWebSocketSetting(): boolean {
  const v: unknown = chsSettings().useWebSocket
  return v === true || v === 'true'
}
