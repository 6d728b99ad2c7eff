import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import type { ApiEnvelope } from '@/shell/types'

/** True for a 200 answer; any other answer shows its message as an error. */
export function answered<T>(res: ApiEnvelope<T> | undefined): res is ApiEnvelope<T> {
  if (res && res.code === 200) return true
  ElMessage.error(res?.message || '操作失败')
  return false
}

export const toast = {
  success: (m: string) => ElMessage.success(m),
  warning: (m: string) => ElMessage.warning(m),
  info: (m: string) => ElMessage.info(m),
  error: (m: string) => ElMessage.error(m),
}
