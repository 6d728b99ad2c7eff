import { onBeforeUnmount, ref } from 'vue'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import { sendSmsCode, type SmsCaptcha } from '@/shell/pages/login/api/auth'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { answered } from '@/shell/utils/feedback'

/** A mainland mobile number as the SMS code forms accept it. */
export const MOBILE_RE = /^1\d{10}$/

/** What a page that can show the image captcha adds to the sends. */
export interface SmsSendCaptcha {
  /** The captcha fields to send along, while the page shows the captcha. */
  fields: () => SmsCaptcha | undefined
  /** Called with every answer's code once the message is shown. */
  answered: (code: number | undefined) => void
}

/**
 * The "获取验证码" link: checks the number, sends the code and counts 60 seconds down before the
 * next send; a refused send stops the count at once. The timer goes with the owning component.
 */
export function useSmsCountdown(
  mobile: () => string,
  texts: { missing: string; sent: string },
  captcha?: SmsSendCaptcha,
) {
  const counting = ref(false)
  const seconds = ref(60)
  let timer: ReturnType<typeof setInterval> | undefined

  function stop() {
    if (timer !== undefined) clearInterval(timer)
    timer = undefined
    counting.value = false
    seconds.value = 60
  }

  async function send() {
    if (counting.value || !clickThrottle()) return
    const number = mobile()
    if (!number) return void ElMessage.error(texts.missing)
    if (!MOBILE_RE.test(number)) return void ElMessage.error('手机号格式不正确')
    counting.value = true
    seconds.value = 60
    timer = setInterval(() => {
      if (seconds.value > 0) seconds.value--
      else stop()
    }, 1000)
    const fields = captcha?.fields()
    const res = await (fields ? sendSmsCode(number, fields) : sendSmsCode(number))
    if (answered(res)) ElMessage.success(texts.sent)
    else stop()
    captcha?.answered(res?.code)
  }

  onBeforeUnmount(() => timer !== undefined && clearInterval(timer))

  return { counting, seconds, send }
}
