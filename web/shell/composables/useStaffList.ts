// The institution's staff as picker options, by default of the user's own department, optionally
// kept to one job ("医生", "护士", "药剂").
import { computed, ref } from 'vue'
import { getUserList } from '@/shell/api/lookup'
import { getSessionObject, SessionKey } from '@/shell/session'
import { toList, toText } from '@/shell/utils/format'
import type { LoginUser } from '@/shell/types'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'

export interface StaffOption {
  label: string
  value: string
  jobName?: string
}

export interface StaffListOptions {
  /** ask for the user's own department when no department is given (on by default) */
  filterByDept?: boolean
  jobName?: string
  deptId?: string | number
}

export interface LoadStaffParams {
  deptId?: string | number
  jobName?: string
}

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export function useStaffList(options: StaffListOptions = {}) {
  const { filterByDept = true } = options
  const staffOptions = ref<StaffOption[]>([])
  const loading = ref(false)

  const user = () => getSessionObject<LoginUser>(SessionKey.USER_INFO)
  const currentUserId = computed(() => {
    const u = user()
    return toText(isSet(u.userId) ? u.userId : u.userInfo?.userId)
  })

  async function loadStaffOptions(params: LoadStaffParams = {}) {
    const deptId = isSet(params.deptId) ? params.deptId : options.deptId
    const jobName = params.jobName || options.jobName
    const query: Record<string, unknown> = {}
    if (isSet(deptId)) query.merchantDeptId = deptId
    else if (filterByDept && isSet(user().userInfo?.deptId)) query.merchantDeptId = user().userInfo!.deptId

    loading.value = true
    try {
      const res = await getUserList(query)
      if (!succeeded(res)) throw new Error(res?.message || String(res?.code))
      staffOptions.value = toList<Record<string, unknown>>(res.result)
        .filter((s) => !jobName || s.jobName === jobName)
        .map((s) => ({
          label: toText(s.userName || s.name) || '-',
          value: toText(s.id),
          jobName: s.jobName === undefined ? undefined : toText(s.jobName),
        }))
    } catch (err) {
      logRequestError('加载医护人员列表失败:', err)
    } finally {
      loading.value = false
    }
  }

  const auditorList = computed(() => staffOptions.value.map((o) => ({ id: o.value, userName: o.label })))
  const inList = computed(() => staffOptions.value.some((o) => o.value === currentUserId.value))
  const defaultAuditorId = computed(() =>
    inList.value ? currentUserId.value : (staffOptions.value[0]?.value ?? ''),
  )
  const forceEdit = computed(() => !inList.value)

  return { staffOptions, loading, loadStaffOptions, auditorList, currentUserId, defaultAuditorId, forceEdit }
}
