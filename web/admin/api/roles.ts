import { apiClient } from '@/shell/api/client'
import type { Role } from '@/admin/types'
import type { Id } from '@/shell/types'
import type { GrantNode } from '@/admin/utils/grant'

export const getRoleList = () => apiClient.get<Role[]>('/merchant-api/v1/merchant/role/list')
export const saveRole = (data: { id?: Id; name: string; remark?: string }) =>
  apiClient.post('/merchant-api/v1/merchant/role/save', data)
export const deleteRole = (id: Id) =>
  apiClient.post('/merchant-api/v1/merchant/role/delete', undefined, { params: { id } })
export const getRoleMenus = (params: { roleId: Id }) =>
  apiClient.get<{ id: Id }[]>('/merchant-api/v1/merchant/menu/roleId', { params })
export const saveRoleMenus = (data: { roleId: Id; menuId: Id[] }) =>
  apiClient.post('/merchant-api/v1/merchant/role/menu/save', data)
export const saveUserRole = (data: { userId: Id; roleId: Id }) =>
  apiClient.post('/merchant-api/v1/merchant/user/role/save', data)
export const getMenuList = () => apiClient.get<GrantNode[]>('/merchant-api/v1/merchant/menu/list')
