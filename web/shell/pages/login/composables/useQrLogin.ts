// The QR login: fetch a code, then ask every 1.5 seconds whether it was scanned. After the poll
// limit the code counts as expired until the user refreshes it. An answer that arrives after a
// refresh or after leaving the QR mode belongs to an old code and is dropped.
import { computed, getCurrentScope, onScopeDispose, ref } from 'vue'
import type { LoginUser } from '@/shell/types'
import { answered, succeeded } from '@/shell/utils/feedback'
import { getWechatQrcode, wechatLogin } from '../api/auth'

export const QR_POLL_INTERVAL = 1500
export const QR_POLL_LIMIT = 20

export function useQrLogin(onLogin: (user: LoginUser) => void) {
  const active = ref(false)
  const image = ref('')
  const uuid = ref('')
  const polls = ref(0)
  let timer: ReturnType<typeof setTimeout> | undefined

  const expired = computed(() => polls.value > QR_POLL_LIMIT)

  function cancel() {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }

  async function poll() {
    cancel()
    const asked = uuid.value
    const res = await wechatLogin(asked)
    if (!active.value || asked !== uuid.value) return
    if (succeeded(res)) return onLogin(res.result)
    if (polls.value > QR_POLL_LIMIT) return
    timer = setTimeout(() => {
      polls.value++
      void poll()
    }, QR_POLL_INTERVAL)
  }

  /** A new code, and polling starts over from zero. */
  async function refresh() {
    cancel()
    const res = await getWechatQrcode()
    if (!answered(res)) return
    image.value = res.result.imageBase
    uuid.value = res.result.uuid
    polls.value = 0
    void poll()
  }

  /** Into the QR mode (a new code) or back out of it (polling stops). */
  function toggle() {
    if (active.value) {
      active.value = false
      cancel()
      polls.value = 0
    } else {
      active.value = true
      void refresh()
    }
  }

  // Leaving the page stops the pending poll.
  if (getCurrentScope()) onScopeDispose(cancel)

  return { active, image, polls, expired, toggle, refresh, cancel }
}
