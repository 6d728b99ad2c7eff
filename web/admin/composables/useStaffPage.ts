// The staff page's logic: the institution and department tree that filters the list, the paged
// list with its filters and export, the editor, the detail view and the role dialog.
import { reactive, ref } from 'vue'
import type { FormInstance, UploadRequestOptions } from 'element-plus'
import {
  createUser,
  deleteUser,
  exportMerchantUsers,
  getUserDetail,
  getUserPage,
  searchStoreDepts,
  updateUser,
} from '@/admin/api/system'
import { getRoleList, saveUserRole } from '@/admin/api/roles'
import type { MerchantUser, Role, StoreDepts } from '@/admin/types'
import type { Id } from '@/shell/types'
import { answered, deleteAfterConfirm, submitEditor, succeeded, toast } from '@/shell/utils/feedback'
import { pageQuery, usePagedList } from '@/shell/composables/usePagedList'
import { saveDownload } from '@/admin/utils/download'
import { dictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { uploadFile } from '@/shell/api/client'

const startForm = (): MerchantUser => ({
  merchantUserEduList: [{ index: 1 }],
  skillTag: [],
  merchantUserDepartmentList: [],
})

/**
 * The form as the server takes it: each education row's date range becomes its start and end. The
 * role code is the server's own reading of the member's role and does not travel back.
 */
export function staffBody(f: MerchantUser): MerchantUser {
  const body: MerchantUser = { ...f }
  delete body.roleCode
  body.merchantUserEduList = (body.merchantUserEduList ?? []).map(({ timeRange, ...e }) =>
    timeRange && timeRange[0] && timeRange[1] ? { ...e, startTime: timeRange[0], endTime: timeRange[1] } : e,
  )
  return body
}

/**
 * The member's role among the listed ones, for the role dialog's preset: by the stored role's code
 * (a seeded member has no roleId), else by the roleId a saved choice left on the record.
 */
export function memberRoleId(member: MerchantUser, roles: Role[]): Id | undefined {
  const byCode = member.roleCode ? roles.find((r) => r.code === member.roleCode) : undefined
  if (byCode) return byCode.id
  if (member.roleId === undefined || member.roleId === '') return undefined
  return roles.find((r) => String(r.id) === String(member.roleId))?.id
}

export function useStaffPage() {
  // The tree: institutions with their departments; choosing one filters the list.
  const treeSearch = ref('')
  const storeTree = ref<StoreDepts[]>([])
  const expanded = ref(new Set<Id>())
  const chosen = reactive({ storeId: undefined as Id | undefined, deptId: undefined as Id | undefined })

  const filters = reactive({ condition: '', jobTitle: '', doctorType: '' as number | '' })
  const titles = ref<DictItem[]>([])
  const posts = ref<DictItem[]>([])
  const listParams = () => {
    const p: Record<string, unknown> = {}
    for (const [k, v] of Object.entries(filters)) if (v !== '') p[k] = v
    if (chosen.storeId !== undefined) p.merchantStoreId = chosen.storeId
    if (chosen.deptId !== undefined) p.merchantDeptId = chosen.deptId
    return p
  }
  const list = usePagedList(getUserPage, (page) => ({ ...listParams(), ...pageQuery(page) }), '[StaffList]')
  const { handleSearch, getList } = list

  async function loadStores() {
    chosen.storeId = undefined
    chosen.deptId = undefined
    const res = await searchStoreDepts({ condition: treeSearch.value })
    if (answered(res)) storeTree.value = res.result ?? []
  }
  function toggle(id: Id) {
    const s = new Set(expanded.value)
    if (s.has(id)) s.delete(id)
    else s.add(id)
    expanded.value = s
  }
  function chooseStore(id: Id) {
    chosen.storeId = id
    chosen.deptId = undefined
    void handleSearch()
  }
  function chooseDept(storeId: Id, deptId: Id) {
    chosen.storeId = storeId
    chosen.deptId = deptId
    void handleSearch()
  }
  function reset() {
    filters.condition = ''
    filters.jobTitle = ''
    filters.doctorType = ''
    chosen.storeId = undefined
    chosen.deptId = undefined
    void handleSearch()
  }
  async function exportList() {
    try {
      saveDownload(await exportMerchantUsers(listParams()))
    } catch {
      toast.error('导出失败')
    }
  }

  // The editor.
  const editor = reactive({ visible: false, title: '新增人员' })
  const form = ref<MerchantUser>(startForm())
  async function open(row?: MerchantUser) {
    editor.title = row ? '修改人员' : '新增人员'
    form.value = startForm()
    if (row) {
      const res = await getUserDetail({ id: row.id! })
      if (!answered(res)) return
      const user = res.result
      user.merchantUserEduList = (user.merchantUserEduList ?? []).map((e) => ({
        ...e,
        timeRange: e.startTime && e.endTime ? [e.startTime, e.endTime] : null,
      }))
      form.value = user
    }
    editor.visible = true
  }
  /** Closing empties the form; the editor clears its validation marks as it closes. */
  function close() {
    editor.visible = false
    form.value = startForm()
  }
  function confirm(formEl: FormInstance | undefined) {
    const editing = !!form.value.id
    return submitEditor(
      formEl,
      () => (editing ? updateUser(staffBody(form.value)) : createUser(staffBody(form.value))),
      { success: editing ? '修改成功' : '新增成功', close, reload: getList },
    )
  }
  async function uploadPhoto(options: UploadRequestOptions) {
    const data = new FormData()
    data.append('file', options.file)
    data.append('folder', 'userAvatar')
    const res = await uploadFile(data)
    if (answered(res)) form.value.workPhoto = res.result
  }
  function remove(row: MerchantUser) {
    return deleteAfterConfirm(
      { message: '确认要删除此人员吗？删除后将无法恢复', title: '删除部门' },
      () => deleteUser({ id: row.id! }),
      getList,
    )
  }

  // The detail view.
  const detail = reactive({ visible: false, user: {} as MerchantUser })
  async function showDetail(row: MerchantUser) {
    const res = await getUserDetail({ id: row.id! })
    if (!answered(res)) return
    detail.user = res.result
    detail.visible = true
  }

  // The role dialog.
  const roleDialog = reactive({
    visible: false,
    userId: undefined as Id | undefined,
    roleId: undefined as Id | undefined,
  })
  const roles = ref<Role[]>([])
  async function openRole(row: MerchantUser) {
    roleDialog.userId = row.id
    roleDialog.roleId = undefined
    roleDialog.visible = true
    const res = await getRoleList()
    if (answered(res)) roles.value = res.result ?? []
    roleDialog.roleId = memberRoleId(row, roles.value)
  }
  async function confirmRole() {
    if (roleDialog.roleId === undefined || roleDialog.roleId === '') return toast.error('请先选择角色')
    const res = await saveUserRole({ userId: roleDialog.userId!, roleId: roleDialog.roleId })
    if (!answered(res)) return
    toast.success('角色设置成功')
    roleDialog.visible = false
    await getList()
  }

  /** The first load: the title and post dictionaries, the tree and the first page. */
  async function start() {
    const [zc, zw] = await Promise.all([dictItems('ZC'), dictItems('ZW')]).catch(() => [undefined, undefined])
    if (succeeded(zc) && succeeded(zw)) {
      titles.value = zc.result ?? []
      posts.value = zw.result ?? []
    } else toast.error('字典数据请求异常')
    await Promise.all([loadStores(), getList()])
  }

  return {
    ...{ treeSearch, storeTree, expanded, chosen, loadStores, toggle, chooseStore, chooseDept },
    ...{ ...list, filters, titles, posts, reset, exportList },
    ...{ editor, form, open, close, confirm, uploadPhoto, remove },
    ...{ detail, showDetail },
    ...{ roleDialog, roles, openRole, confirmRole },
    start,
  }
}
