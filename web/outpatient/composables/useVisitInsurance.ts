// The insurance side of a visit: the settle-step context of its registration and the upload of its
// diagnoses after 就诊完成. Every call runs on a runner of its own, so a call still hanging on the
// assistant never blocks the next one.
import { computed, ref } from 'vue'
import { toast } from '@/shell/utils/feedback'
import { formatDateTime } from '@/shell/utils/format'
import {
  ChsSettleStatus,
  chsStepSucceeded,
  createChsSettleChannel,
  getSettleScene,
  resolveMedType,
  toChsDeptDoctor,
  useChsSettleSteps,
  type ChsSettleContext,
} from '@/insurance/registerMapping'
import { insuranceDiagnoses } from '@/outpatient/utils/visitRules'
import type { CaseContent, QueueRow, VisitForm } from '@/outpatient/types'

const UPLOADED: readonly string[] = [
  ChsSettleStatus.INFO_UPLOADED,
  ChsSettleStatus.FEE_UPLOADED,
  ChsSettleStatus.PRE_SETTLED,
  ChsSettleStatus.SETTLED,
]

const runner = () => useChsSettleSteps({ channel: createChsSettleChannel(getSettleScene()) })
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e))

export function useVisitInsurance() {
  const context = ref<ChsSettleContext | null>(null)
  const uploaded = computed(() => Boolean(context.value && UPLOADED.includes(context.value.status)))

  async function readContext(registrationId: string | number): Promise<void> {
    try {
      const answer = await runner().context({ registrationId: String(registrationId) })
      context.value =
        chsStepSucceeded(answer) && answer.result ? (answer.result as unknown as ChsSettleContext) : null
    } catch {
      context.value = null
    }
  }

  /**
   * Uploads the record's diagnoses once the visit is finished. Diagnoses that already count as
   * uploaded are not sent again: after 修改 and a second 就诊完成 the assistant is past the
   * registration step and would refuse the repeat.
   */
  async function uploadDiagnoses(row: QueueRow, record: CaseContent, form: VisitForm): Promise<void> {
    const ctx = context.value
    if (!ctx || !ctx.mdtrtId || ctx.status === ChsSettleStatus.INIT || uploaded.value) return
    const place = toChsDeptDoctor(row.department ?? null, row.doctor ?? null)
    const now = formatDateTime(new Date())
    const diseinfo = insuranceDiagnoses(
      record,
      {
        deptCode: place.deptCode || form.departmentId || '',
        doctorCode: place.atddrNo || form.doctorId || '',
      },
      now,
    )
    if (diseinfo.length === 0) return
    try {
      const answer = await runner().mdtrtInfoUp({
        registrationId: String(row.id),
        mdtrtinfo: {
          mdtrtId: ctx.mdtrtId,
          psnNo: ctx.psnNo,
          iptOtpNo: ctx.iptOtpNo ?? '',
          medType: resolveMedType(row.clinicType),
          begntime: now,
        },
        diseinfo,
      })
      if (chsStepSucceeded(answer)) {
        toast.success('医保诊断上传成功')
        await readContext(row.id)
      } else toast.error(answer.message || '医保诊断上传失败')
    } catch (e) {
      toast.error(`医保诊断上传异常：${messageOf(e)}`)
    }
  }

  const reset = () => (context.value = null)

  return { context, uploaded, readContext, uploadDiagnoses, reset }
}
