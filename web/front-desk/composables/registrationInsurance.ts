// The insurance side of a registration: the insured save (business save, then the insurance
// registration, undone when that fails), 退号 (the insurance registration cancelled first), and
// the insurance status of the page's rows. Each owner keeps its own step runner, made on first use.
import { ElMessageBox } from 'element-plus'
import { reactive } from 'vue'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import { formatDateTime } from '@/shell/utils/format'
import {
  ChsSettleStatus,
  CHS_SUCCESS_CODE,
  chsStepSucceeded,
  createChsSettleChannel,
  generateRegistrationId,
  getSettleScene,
  hasInsuredPerson,
  resolveMedType,
  toChsDeptDoctor,
  useChsSettleSteps,
  type ChsSettleContext,
  type ChsStepResult,
} from '@/insurance/registerMapping'
import { cancelRegistration, saveRegistration } from '@/front-desk/api/registration'
import type { Registration, RegistrationRow } from '@/front-desk/types'
import type { ChsPsnInfo } from './registerRules'

export type SettleRunner = ReturnType<typeof useChsSettleSteps>

/** A runner of the current institution's channel, made at the first call and kept. */
export function lazyRunner(): () => SettleRunner {
  let runner: SettleRunner | null = null
  return () => (runner ??= useChsSettleSteps({ channel: createChsSettleChannel(getSettleScene()) }))
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : '')

/** A repeat of the same registration answers the first result: the visit is registered. */
const REGISTERED_CODES = [CHS_SUCCESS_CODE, 'CHS_REGISTER_IDEMPOTENT']

export interface InsuredSave {
  form: Registration
  person: ChsPsnInfo | null
  department?: Record<string, unknown> | null
  doctor?: Record<string, unknown> | null
  runner: () => SettleRunner
}

async function registeredAfterTimeout(runner: SettleRunner, registrationId: string): Promise<boolean> {
  try {
    const answer = await runner.context({ registrationId })
    return chsStepSucceeded(answer) && answer.result?.status === ChsSettleStatus.CHS_REGISTERED
  } catch {
    return false
  }
}

/**
 * A new insured registration. True when both the business registration and the insurance
 * registration stand; otherwise the saved registration is cancelled again (a failure of that
 * cancellation is only left as it is) and the message says why.
 */
export async function saveInsured({
  form,
  person,
  department,
  doctor,
  runner,
}: InsuredSave): Promise<boolean> {
  if (!person || !hasInsuredPerson(person)) {
    toast.warning('请先读卡或查询参保人')
    return false
  }
  let savedId = ''
  const undo = async () => {
    if (!savedId) return
    await cancelRegistration(savedId).catch(() => undefined)
  }
  try {
    const code = generateRegistrationId()
    const medType = resolveMedType(form.registration.clinicType)
    const place = toChsDeptDoctor(department, doctor)
    const saved = await saveRegistration({ ...form, registration: { ...form.registration, code } })
    const id = succeeded(saved) ? saved.result?.id : undefined
    if (id === undefined || id === null || id === '') {
      toast.error(saved?.message || '挂号保存失败')
      return false
    }
    savedId = String(id)
    const steps = runner()
    const answer = await steps.register({
      registrationId: savedId,
      iptOtpNo: code,
      registrationCode: code,
      psnInfo: person,
      medType,
      begntime: form.registration.appointmentTime || formatDateTime(new Date()),
      deptCode: place.deptCode,
      deptName: place.deptName,
      caty: '1',
      atddrNo: place.atddrNo,
      drName: place.drName,
    })
    let registered = REGISTERED_CODES.includes(answer.code)
    // The insurance may have registered the visit without the answer arriving: its context says.
    if (!registered && answer.code === 'CHS_REGISTER_TIMEOUT_UNKNOWN')
      registered = await registeredAfterTimeout(steps, savedId)
    if (!registered) {
      await undo()
      toast.error(answer.message || '医保挂号失败')
      return false
    }
    toast.success('医保挂号成功')
    return true
  } catch (e) {
    // Only the runner throws here (a step still running, another scene): nothing reached the
    // insurance, so the registration saved for it goes too.
    await undo()
    toast.error(messageOf(e) || '医保挂号异常')
    return false
  }
}

/**
 * The registration's insurance context for 退号: the context, null when there is none to cancel,
 * or the message that stops the cancellation (the context could not be read).
 */
export async function contextForCancel(
  steps: SettleRunner,
  registrationId: string,
): Promise<{ context: Partial<ChsSettleContext> | null } | { stop: string }> {
  let answer: ChsStepResult<unknown>
  try {
    answer = await steps.context({ registrationId })
  } catch (e) {
    return { stop: messageOf(e) || '医保退号(2202)异常' }
  }
  if (answer.code === 'CHS_CONTEXT_NOT_FOUND') return { context: null }
  if (!chsStepSucceeded(answer)) return { stop: answer.message || '医保退号(2202)异常' }
  const context = answer.result as Partial<ChsSettleContext> | null
  const status = context?.status ?? ''
  if (!context || status === '' || status === ChsSettleStatus.INIT) return { context: null }
  return { context }
}

/** 退号 of a row: confirm, the insurance registration first, then the business cancellation. */
export async function cancelWithInsurance(
  row: RegistrationRow,
  runner: () => SettleRunner,
  reload: () => unknown,
): Promise<void> {
  try {
    await ElMessageBox.confirm('退号之后将无法恢复，你确定要退号吗？', '退号', {
      type: 'warning',
      confirmButtonText: '确认',
      cancelButtonText: '取消',
    })
  } catch {
    toast.info('取消退号')
    return
  }
  const registrationId = String(row.id)
  let steps: SettleRunner
  try {
    steps = runner()
  } catch (e) {
    toast.error(messageOf(e) || '医保退号(2202)异常')
    return
  }
  const read = await contextForCancel(steps, registrationId)
  if ('stop' in read) {
    toast.error(read.stop)
    return
  }
  const context = read.context
  if (context?.status === ChsSettleStatus.SETTLED) {
    toast.warning('该挂号已完成医保结算，请先在收费页撤销结算（2208）后再退号')
    return
  }
  if (context) {
    try {
      const answer = await steps.registerCancel({
        registrationId,
        mdtrtId: context.mdtrtId ?? '',
        psnNo: context.psnNo ?? '',
        iptOtpNo: context.iptOtpNo ?? '',
      })
      if (!chsStepSucceeded(answer)) {
        toast.error(answer.message || '医保退号(2202)失败')
        return
      }
    } catch (e) {
      toast.error(messageOf(e) || '医保退号(2202)异常')
      return
    }
  }
  const res = await cancelRegistration(registrationId)
  if (!answered(res, '退号失败')) return
  await reload()
  toast.success('退号成功')
}

/** How many rows of a page get their insurance status read. */
export const STATUS_ROWS = 100

/**
 * The insurance status of the page's rows, read one after another through the page's runner. A
 * reload starts a new reading once the previous one has let go of the runner.
 */
export function useInsuranceStatuses(runner: () => SettleRunner) {
  const statuses = reactive<Record<string, string>>({})
  let generation = 0
  let reading: Promise<void> = Promise.resolve()

  async function readAll(rows: RegistrationRow[], mine: number) {
    for (const row of rows.slice(0, STATUS_ROWS)) {
      if (mine !== generation) return
      try {
        const answer = await runner().context({ registrationId: String(row.id) })
        const status = (answer.result as Partial<ChsSettleContext> | null)?.status
        if (mine === generation && chsStepSucceeded(answer) && status) statuses[String(row.id)] = status
      } catch {
        // A row that cannot be read shows no status; the next row is asked.
      }
    }
  }

  function refresh(rows: RegistrationRow[]): Promise<void> {
    const mine = ++generation
    for (const key of Object.keys(statuses)) delete statuses[key]
    reading = reading.then(() => readAll(rows, mine))
    return reading
  }

  return { statuses, refresh }
}
