// The current institution and the switch: it asks, stores the choice and reloads the page, so
// every request carries the new Store-Id and every screen starts afresh.
import { ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'
import { getSessionItem, setSessionItem, SessionKey } from '@/shell/session'
import { suspendLeaveGuard } from '@/shell/layout/composables/useLeaveGuard'
import type { MerchantStore } from '@/shell/types'

export function useInstitutionSwitch(reload: () => void = () => window.location.reload()) {
  const listValue = getSessionItem<MerchantStore[]>(SessionKey.MERCHANT_SHOP_LIST)
  const storeList = ref<MerchantStore[]>(Array.isArray(listValue) ? listValue : [])
  const currentValue = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  const currentStore = ref<MerchantStore | null>(
    currentValue && typeof currentValue === 'object' ? currentValue : null,
  )
  if (!currentStore.value && storeList.value.length > 0) {
    currentStore.value = storeList.value[0]
    setSessionItem(SessionKey.MERCHANT_SHOPS, currentStore.value)
  }
  const reloading = ref(false)

  async function setStore(next: MerchantStore): Promise<boolean> {
    if (!next || String(next.id) === String(currentStore.value?.id)) return false
    try {
      await ElMessageBox.confirm(
        `确认从「${currentStore.value?.organizationName || '-'}」切换到「${next.organizationName ?? ''}」？`,
        '切换机构',
        {
          type: 'warning',
          confirmButtonText: '确认切换',
          cancelButtonText: '取消',
          closeOnClickModal: false,
        },
      )
    } catch {
      return false
    }
    currentStore.value = next
    setSessionItem(SessionKey.MERCHANT_SHOPS, next)
    reloading.value = true
    suspendLeaveGuard(1000)
    reload()
    setTimeout(() => (reloading.value = false), 1000)
    return true
  }

  return { storeList, currentStore, reloading, setStore }
}
