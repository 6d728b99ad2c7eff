// The dispense dialog's state: the dispenser (the logged-in user acts; the chosen pharmacist is the
// named one), the sheet type, the prescription scopes, and its OK. Print mode only checks the
// choices; dispense mode sends the executions first.
import { ref } from 'vue'
import { formatLocalDate } from '@/shell/utils/format'
import { answered, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { dispenseOrders } from '@/ward/api/pharmacyStation'
import type { DispenseScope, SheetType } from '@/pharmacy/constants/pharmacyStation'
import { nextScopes } from '@/pharmacy/utils/dispenseSheet'
import type { DispenseMode } from '@/pharmacy/composables/useInpatientStation'

export interface DispenseChoice {
  sheetType: SheetType
  scopes: DispenseScope[]
  dispenserId: string
}

export function useBatchDispense() {
  const dispenserId = ref('')
  const dispenserUnlocked = ref(false)
  const sheetType = ref<SheetType | ''>('detail')
  const scopes = ref<DispenseScope[]>([])
  const submitting = ref(false)

  function open(options: { multiplePatients: boolean; defaultDispenser: string; forceEdit: boolean }) {
    dispenserId.value = options.defaultDispenser
    dispenserUnlocked.value = options.forceEdit
    sheetType.value = options.multiplePatients ? 'summary' : 'detail'
    scopes.value = []
  }

  function setScopes(after: DispenseScope[]) {
    scopes.value = nextScopes(scopes.value, after)
  }

  /** OK: the choices when the act went through (or, printing, when they are complete); else null. */
  async function confirm(
    mode: DispenseMode,
    ids: readonly number[],
    date: string,
  ): Promise<DispenseChoice | null> {
    if (!sheetType.value) {
      toast.warning('请选择发药单类型')
      return null
    }
    if (!scopes.value.length) {
      toast.warning('请选择处方范围')
      return null
    }
    const choice: DispenseChoice = {
      sheetType: sheetType.value,
      scopes: [...scopes.value],
      dispenserId: dispenserId.value,
    }
    if (mode === 'print') return choice
    submitting.value = true
    try {
      const body: Parameters<typeof dispenseOrders>[0] = {
        orderIds: ids.map(Number),
        date: date || formatLocalDate(),
      }
      if (dispenserId.value) body.dispenserId = Number(dispenserId.value)
      const res = await dispenseOrders(body)
      if (!answered(res, '发药失败')) return null
      toast.success('发药成功')
      return choice
    } catch (err) {
      logRequestError('发药失败:', err)
      toast.error('发药失败，请稍后重试')
      return null
    } finally {
      submitting.value = false
    }
  }

  return { dispenserId, dispenserUnlocked, sheetType, scopes, submitting, open, setScopes, confirm }
}
