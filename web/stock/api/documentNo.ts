import { toText } from '@/shell/utils/format'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import { apiClient } from '@/shell/api/client'
import type { DocumentNoType } from '@/stock/types'
import { succeeded } from '@/shell/utils/feedback'

/** The server refused to issue a number; its message has been shown already. */
export class DocumentNoRefused extends Error {
  constructor(message: string) {
    super(message)
    this.name = 'DocumentNoRefused'
  }
}

/**
 * A new document number of the type, issued by the server (pharmacy and warehouse editors alike).
 * Resolves with the number, or "" when the server answers 200 without one (the editor then offers its
 * retry link); a refusal shows the server's message and rejects; a failed request rejects silently.
 */
export async function getDocumentNo(type: DocumentNoType): Promise<string> {
  const res = await apiClient.get<unknown>('/goods-api/v1/code/get', { params: { type } })
  if (succeeded(res)) {
    return toText(res.result)
  }
  const message = res?.message || '获取单号失败'
  ElMessage.error(message)
  throw new DocumentNoRefused(message)
}
