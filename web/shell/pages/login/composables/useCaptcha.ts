// The login's image captcha: its picture and the uuid under which the server keeps its answer. The
// password travels encrypted under that uuid, and the reset dialog sends it too.
import { ref } from 'vue'
import { setSessionItem, SessionKey } from '@/shell/session'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { answered } from '@/shell/utils/feedback'
import { getCaptcha } from '../api/auth'

export function useCaptcha() {
  const src = ref('')
  const uuid = ref('')

  /** A new captcha, at most one per throttle window: repeated clicks on the picture fetch once. */
  async function refresh() {
    if (clickThrottle()) await fetchNew()
  }

  /**
   * A new captcha whatever the throttle: for when the server has spent the shown one on an SMS
   * call, which came through the throttle itself a moment ago.
   */
  async function fetchNew() {
    const res = await getCaptcha()
    if (!answered(res)) return
    src.value = res.result.code
    uuid.value = res.result.uuid
    setSessionItem(SessionKey.UUID, res.result.uuid)
  }

  return { src, uuid, refresh, fetchNew }
}
