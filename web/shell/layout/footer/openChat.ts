import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'
import { logRequestError } from '@/shell/utils/logError'

/** The customer-service chat address, a build setting. */
export function customerServiceUrl(): string {
  return import.meta.env.TORVANEL_CUSTOMER_SERVICE_URL || 'https://www.torvanel.test/customer-service'
}

interface DesktopApi {
  shell?: { open?: (target: string) => unknown }
}

/** The desktop shell's page API object, absent in a plain browser. */
export function desktopApi(): DesktopApi | undefined {
  return (window as unknown as { __WEBFRAME__?: DesktopApi }).__WEBFRAME__
}

/** The "联系客服" question asked before the chat opens; resolves false when the user declines. */
export async function confirmCustomerService(): Promise<boolean> {
  try {
    await ElMessageBox.confirm('即将跳转到微信客服页面', '联系客服', {
      type: 'info',
      confirmButtonText: '确定跳转',
      cancelButtonText: '取消',
      closeOnClickModal: false,
    })
    return true
  } catch {
    return false
  }
}

/** Asks first; in the desktop shell the system browser opens the chat, elsewhere a new page window. */
export async function openCustomerService(): Promise<void> {
  if (!(await confirmCustomerService())) return
  const url = customerServiceUrl()
  const api = desktopApi()
  if (api?.shell?.open) {
    try {
      await api.shell.open(url)
      return
    } catch (error) {
      logRequestError('打开微信客服失败', error)
    }
  }
  try {
    window.open(url, '_blank')
  } catch (error) {
    logRequestError('打开微信客服失败', error)
  }
}
