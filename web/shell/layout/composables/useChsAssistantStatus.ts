import { onBeforeUnmount, reactive, getCurrentInstance } from 'vue'
import {
  ensureChsWebSocketConnected,
  getChsWebSocketUrl,
  onChsWebSocketState,
} from '@/insurance/api/medicalWS'
import { syncChsConfig } from '@/insurance/api/syncConfig'

export type ChsAssistantStatus = 'checking' | 'connected' | 'disconnected'

export interface ChsAssistantState {
  mode: 'ws'
  status: ChsAssistantStatus
  /** Nothing measures it; it stays null. */
  latencyMs: number | null
  url: string
}

/** The assistant's state for the component that owns it (the footer). */
export function useChsAssistantStatus() {
  const state = reactive<ChsAssistantState>({
    mode: 'ws',
    status: 'checking',
    latencyMs: null,
    url: getChsWebSocketUrl(),
  })
  let unsubscribe: (() => void) | null = null

  function start(): void {
    if (!unsubscribe) {
      unsubscribe = onChsWebSocketState((connected) => {
        if (connected) {
          state.status = 'connected'
          void syncChsConfig()
        } else {
          state.status = 'disconnected'
        }
      })
    }
    // Already open: no state event will come, so the answer of the attempt tells.
    ensureChsWebSocketConnected().then(
      () => {
        state.status = 'connected'
      },
      () => {},
    )
    void syncChsConfig()
  }

  async function retry(): Promise<void> {
    state.status = 'checking'
    try {
      await ensureChsWebSocketConnected()
      // An open socket sends no state event, so the check ends with what the attempt found.
      state.status = 'connected'
      void syncChsConfig()
    } catch {
      state.status = 'disconnected'
    }
  }

  function stop(): void {
    unsubscribe?.()
    unsubscribe = null
  }

  if (getCurrentInstance()) onBeforeUnmount(stop)
  return { state, start, retry, stop }
}
