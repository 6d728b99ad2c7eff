// Locks the screen after a stretch without input, and at once on a return to the window after
// that stretch away (a background tab's timers may not have fired).
import { onBeforeUnmount, onMounted } from 'vue'
import { SessionKey } from '@/shell/session'

export const IDLE_LIMIT_MS = 30 * 60 * 1000
export const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'touchstart', 'wheel', 'click'] as const

export interface IdleWatcher {
  start(): void
  stop(): void
  reset(): void
}

/** The watcher itself, without the component hooks (tests drive it directly). */
export function createIdleWatcher(onLock: () => void, limit = IDLE_LIMIT_MS): IdleWatcher {
  let last = Date.now()
  let timer: ReturnType<typeof setTimeout> | undefined
  const lock = () => {
    sessionStorage.setItem(SessionKey.LOCK_SCREEN_LOCKED, '1')
    onLock()
  }
  const reset = () => {
    last = Date.now()
    if (timer !== undefined) clearTimeout(timer)
    timer = setTimeout(lock, limit)
  }
  const onVisibility = () => {
    if (document.visibilityState !== 'visible') return
    if (Date.now() - last >= limit) lock()
    else reset()
  }
  return {
    start() {
      for (const e of ACTIVITY_EVENTS) document.addEventListener(e, reset, { passive: true })
      document.addEventListener('visibilitychange', onVisibility)
      reset()
    },
    stop() {
      if (timer !== undefined) clearTimeout(timer)
      timer = undefined
      for (const e of ACTIVITY_EVENTS) document.removeEventListener(e, reset)
      document.removeEventListener('visibilitychange', onVisibility)
    },
    reset,
  }
}

export function useIdleLock(onLock: () => void): { reset: () => void } {
  const watcher = createIdleWatcher(onLock)
  onMounted(() => watcher.start())
  onBeforeUnmount(() => watcher.stop())
  return { reset: () => watcher.reset() }
}
