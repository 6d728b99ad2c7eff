// The choices of the dispensing lists' filters: the pharmacies, and the finance classes of the
// project class tree under the chosen category.
import { computed, onMounted, ref } from 'vue'
import { getProjectClassTree } from '@/shell/api/catalogue'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { financeClassOptions, type ClassNode } from '@/pharmacy/dispensing/details'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'

export function useDispensingOptions(category: () => string) {
  const pharmacies = ref<{ id: string; pharmacyName: string }[]>([])
  const tree = ref<ClassNode[]>([])

  async function loadOptions() {
    try {
      const [stores, classes] = await Promise.all([
        getPharmacyPage({ pageNum: 1, pageSize: 100 }),
        getProjectClassTree(),
      ])
      if (succeeded(stores))
        pharmacies.value = (stores.result?.list ?? []).map((p) => ({
          id: String(p.id ?? ''),
          pharmacyName: String(p.pharmacyName ?? ''),
        }))
      if (succeeded(classes) && Array.isArray(classes.result)) tree.value = classes.result as ClassNode[]
    } catch (err) {
      logRequestError('[useDispensingOptions] 筛选项加载失败', err)
    }
  }
  onMounted(() => void loadOptions())

  return { pharmacies, financeOptions: computed(() => financeClassOptions(tree.value, category())) }
}
