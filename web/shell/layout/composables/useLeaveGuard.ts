// Asks the web view to confirm a reload or leaving the page while the layout is shown. The
// institution switch reloads on purpose and lifts the guard for a moment first.
import { onBeforeUnmount, onMounted } from 'vue'

let suspendedUntil = 0

/** Lets reloads through for `ms` milliseconds (the institution switch's own reload). */
export function suspendLeaveGuard(ms = 1000): void {
  suspendedUntil = Date.now() + ms
}

export function onBeforeUnloadGuard(event: BeforeUnloadEvent): void {
  if (Date.now() < suspendedUntil) return
  event.preventDefault()
  // Older engines confirm only when returnValue is set.
  event.returnValue = ''
}

export function useLeaveGuard(): void {
  onMounted(() => window.addEventListener('beforeunload', onBeforeUnloadGuard))
  onBeforeUnmount(() => window.removeEventListener('beforeunload', onBeforeUnloadGuard))
}
