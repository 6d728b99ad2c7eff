import { request } from '@/shell/api/client'
import type { CodeTrustCheck, CodeTrustConfig, CodeTrustDeployType } from '@/admin/types'
import type { Id } from '@/shell/types'

// The institution's link to the traceability platform.

export const getCodeTrustConfigByOrg = (params: { merchantStoreId: Id }) =>
  request<CodeTrustConfig | null>({ url: '/dict-api/v1/codeTrustConfig/getByOrg', method: 'get', params })

export const testCodeTrustRefEntId = (data: {
  merchantStoreId: Id
  refEntId: string
  deployType: CodeTrustDeployType
}) => request<CodeTrustCheck>({ url: '/dict-api/v1/codeTrustConfig/testRefEntId', method: 'post', data })

export type CodeTrustSubmission =
  | { merchantStoreId: Id; deployType: 1; switchIp: string; switchToken: string }
  | { merchantStoreId: Id; deployType: 2; refEntId: string }

export const submitCodeTrustConfigAudit = (data: CodeTrustSubmission) =>
  request<null>({ url: '/dict-api/v1/codeTrustConfig/submitAudit', method: 'post', data })
