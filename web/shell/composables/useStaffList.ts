// The current institution's staff as picker options, by default of the user's own department there,
// optionally kept to one job ("医生", "护士", "药剂"). The server checks a named person against the
// same institution, so a picker never offers someone of another institution of the merchant.
import { computed, ref } from 'vue'
import { getUserList } from '@/shell/api/lookup'
import { getSessionObject, SessionKey } from '@/shell/session'
import { toList, toText } from '@/shell/utils/format'
import type { LoginUser, MerchantStore } from '@/shell/types'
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
    const storeId = getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS).id
    const query: Record<string, unknown> = {}
    if (isSet(storeId)) query.merchantStoreId = storeId
    if (isSet(deptId)) query.merchantDeptId = deptId
    // The login's deptId is the user's department at her first institution, not necessarily this
    // one; with an institution chosen, her own department there comes with the list itself.
    else if (filterByDept && !isSet(storeId) && isSet(user().userInfo?.deptId))
      query.merchantDeptId = user().userInfo!.deptId
    const ownDeptOnly = filterByDept && !isSet(deptId) && isSet(storeId)

    loading.value = true
    try {
      const res = await getUserList(query)
      if (!succeeded(res)) throw new Error(res?.message || String(res?.code))
      let staff = toList<Record<string, unknown>>(res.result)
      const ownDept = staff.find((s) => toText(s.id) === currentUserId.value)?.deptId
      if (ownDeptOnly && isSet(ownDept)) staff = staff.filter((s) => toText(s.deptId) === toText(ownDept))
      staffOptions.value = staff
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
