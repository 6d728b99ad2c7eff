// The page side of the desktop shell's new-window hand-off: while the home page is shown, every
// refused new window arrives as "home-open-external", is confirmed, and opens in the system browser.
import { onBeforeUnmount, onMounted } from 'vue'
import { confirmCustomerService } from '@/shell/layout/footer/openChat'
import { bridgeInternals } from './bridge'
import { logRequestError } from '@/shell/utils/logError'

export const HANDOFF_EVENT = 'home-open-external'

export function urlOfEvent(event: unknown): string {
  if (typeof event === 'string') return event
  if (event && typeof event === 'object') {
    const payload = (event as { payload?: unknown }).payload
    if (typeof payload === 'string') return payload
  }
  return ''
}

export async function confirmAndOpen(url: string, open: (url: string) => Promise<unknown>): Promise<void> {
  console.log('[home] 外部链接确认:', url)
  if (!url) return
  if (!(await confirmCustomerService())) return
  try {
    await open(url)
  } catch (e) {
    logRequestError('[home] 打开外部链接失败', e)
  }
}

/** Listens while the owner is mounted; a registration that answers after unmounting is undone. */
export function useExternalLinkHandoff(): void {
  let callbackId: number | undefined
  let eventId: number | undefined
  let left = false

  onMounted(() => {
    const bridge = bridgeInternals()
    if (!bridge) return
    const id = bridge.transformCallback((e) => {
      void confirmAndOpen(urlOfEvent(e), (url) => bridge.invoke('plugin:opener|open_url', { url }))
    })
    callbackId = id
    bridge
      .invoke<number>('plugin:event|listen', { event: HANDOFF_EVENT, target: { kind: 'Any' }, handler: id })
      .then((eid) => {
        eventId = eid
        if (left) undo()
      })
      .catch((e) => logRequestError('[home] 监听外部链接失败', e))
  })

  function undo() {
    const bridge = bridgeInternals()
    if (!bridge) return
    if (callbackId !== undefined) bridge.unregisterCallback(callbackId)
    callbackId = undefined
    if (eventId !== undefined) {
      const eid = eventId
      eventId = undefined
      bridge.invoke('plugin:event|unlisten', { event: HANDOFF_EVENT, eventId: eid }).catch(() => {})
    }
  }

  onBeforeUnmount(() => {
    left = true
    undo()
  })
}
