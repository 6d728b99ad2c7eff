// The login's image captcha: its picture and the uuid under which the server keeps its answer. The
// password travels encrypted under that uuid, and the reset dialog sends it too.
import { ref } from 'vue'
import { setSessionItem, SessionKey } from '@/shell/session'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { answered } from '@/shell/utils/feedback'
import { CAPTCHA_NEEDED, getCaptcha, type SmsCaptcha } from '../api/auth'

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

  /**
   * Whether the server asked for the captcha on SMS calls (it answered CAPTCHA_NEEDED, the
   * mobile's codes having been sent or tried too often): from then on every such call carries it.
   */
  const asked = ref(false)

  /** What an SMS call carries once the captcha is asked: the uuid and the code typed for it. */
  function smsFields(typed: string): SmsCaptcha | undefined {
    return asked.value ? { uuid: uuid.value, captchaCode: typed } : undefined
  }

  /**
   * After an SMS call's answer. While the captcha is asked the server has spent the shown one, so
   * `clearTyped` empties the typed code and a new picture comes.
   */
  function afterSmsAnswer(code: number | undefined, clearTyped: () => void) {
    if (code === CAPTCHA_NEEDED) asked.value = true
    if (!asked.value) return
    clearTyped()
    void fetchNew()
  }

  return { src, uuid, refresh, fetchNew, asked, smsFields, afterSmsAnswer }
}
