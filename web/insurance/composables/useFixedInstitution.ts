// The registration record of the institution, as the assistant answers it for the one it serves.
import { toText } from '@/shell/utils/format'
import { computed, reactive } from 'vue'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import { getFixMedIns } from '@/insurance/api/atomic'
import { fixmedinsTypeLabels } from '@/insurance/constants/codes'
import { answered } from '@/shell/utils/feedback'

export interface FixedInstitution {
  fixmedins_type: string
  fixmedins_code: string
  fixmedins_name: string
  admdvs: string
  uscc: string
  hosp_lv: string
}

const start = (): FixedInstitution => ({
  fixmedins_type: '1',
  fixmedins_code: '',
  fixmedins_name: '',
  admdvs: '',
  uscc: '',
  hosp_lv: '',
})

export function useFixedInstitution() {
  const shown = reactive<FixedInstitution>(start())
  const record = computed(() => ({
    ...shown,
    typeLabel: fixmedinsTypeLabels[Number(shown.fixmedins_type)] ?? '',
  }))

  const clear = () => Object.assign(shown, start())

  async function load(): Promise<void> {
    clear()
    try {
      const res = await getFixMedIns({ fixmedins_code: '', fixmedins_name: '', fixmedins_type: '' })
      if (!answered(res, '查询失败')) return
      ElMessage.success('查询成功')
      const rows = (res.result as { medinsinfo?: unknown } | null)?.medinsinfo
      const first: unknown = Array.isArray(rows) ? rows[0] : undefined
      if (!first || typeof first !== 'object') return
      const row = first as Record<string, unknown>
      for (const key of Object.keys(shown) as (keyof FixedInstitution)[]) shown[key] = toText(row[key])
    } catch (error) {
      // The assistant's client has already reported the failure it could see.
      console.error('【医保-定点医药机构查询失败】', error instanceof Error ? error.message : '')
    }
  }

  return { record, load, clear }
}
