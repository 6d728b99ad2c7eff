// The quick registration's voucher reading: one voucher type at a time, the person behind it
// queried and written into the record. The chosen type stays set only when the reading ends well.
import { ElMessageBox } from 'element-plus'
import { ref } from 'vue'
import { getSessionObject, SessionKey } from '@/shell/session'
import { answered, toast } from '@/shell/utils/feedback'
import type { LoginUser, MerchantStore } from '@/shell/types'
import { authECertificate, authIdCard, getPsnInfoApi, readSocialSecurityCard } from '@/insurance/api/atomic'
import { parseIdCard } from '@/front-desk/utils/idCard'
import type { QuickRegistration } from '@/front-desk/types'
import {
  MdtrtCertType,
  NAMED_ID_ERROR,
  parseNamedId,
  quickFillOfBaseInfo,
  readingErrorText,
  RESIDENT_ID_18,
} from './registerRules'
import { logRequestError } from '@/shell/utils/logError'

/** The prompt's text, or null when the user cancelled it. */
async function ask(message: string, title: string, options: Record<string, unknown>): Promise<string | null> {
  try {
    const answer = await ElMessageBox.prompt(message, title, {
      confirmButtonText: '确定',
      cancelButtonText: '取消',
      ...options,
    })
    return String((answer as { value?: unknown }).value ?? '')
  } catch {
    return null
  }
}

export function useVoucherRead(record: QuickRegistration) {
  const reading = ref(false)

  const fillFromIdCard = (idCard: string) => {
    const info = parseIdCard(idCard)
    record.idCard = idCard
    if (info.birthday) record.birthday = info.birthday
    if (info.gender) record.gender = info.gender
    record.age = info.age
  }

  /** The person of the voucher; false when the query failed (its message shown). */
  async function queryPerson(type: string, number: string): Promise<boolean> {
    record.registration.mdtrt_cert_no = number
    let res
    try {
      res = await getPsnInfoApi({ mdtrt_cert_type: type, mdtrt_cert_no: number })
    } catch {
      toast.error('医保接口调用失败，请检查医保服务')
      return false
    }
    if (!answered(res, '医保人员信息查询失败')) return false
    const result = (res.result ?? {}) as { baseinfo?: Record<string, unknown> }
    Object.assign(record, quickFillOfBaseInfo(result.baseinfo ?? {}))
    toast.success(`医保读卡成功：${MdtrtCertType[type] ?? ''}`)
    return true
  }

  /** The voucher number of the type, or null when the reading stopped. */
  async function voucherOf(type: string): Promise<string | null> {
    if (type === '01') {
      const user = getSessionObject<LoginUser>(SessionKey.USER_INFO)
      const store = getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS)
      return authECertificate(
        String(user.userName ?? ''),
        String(user.hisCode ?? ''),
        String(store.mechanismNumber ?? ''),
        String(store.regionalNumber ?? ''),
      )
    }
    if (type === '03') return readSocialSecurityCard()
    if (type === '02') {
      const idCard = await ask('请输入参保人身份证号码', '身份证查询', {
        inputValue: record.idCard ?? '',
        inputPattern: RESIDENT_ID_18,
        inputErrorMessage: '请输入有效的18位身份证号码',
      })
      if (idCard === null) return null
      fillFromIdCard(idCard.trim())
      return idCard.trim()
    }
    if (type === '05') {
      const known = record.name && record.idCard ? `${record.name},${record.idCard}` : ''
      const text = await ask('请输入参保人姓名和身份证号（格式：姓名,身份证号）', '读身份证', {
        inputValue: known,
      })
      if (text === null) return null
      const named = parseNamedId(text)
      if (!named) {
        toast.warning(NAMED_ID_ERROR)
        return null
      }
      record.name = named.name
      fillFromIdCard(named.idCard)
      return authIdCard(named.idCard, named.name)
    }
    toast.info(`${MdtrtCertType[type] ?? ''}：请等待硬件接口接入`)
    return null
  }

  async function read(type: string): Promise<void> {
    if (reading.value) return
    reading.value = true
    record.registration.mdtrt_cert_type = type
    let done = false
    try {
      const number = await voucherOf(type)
      if (number) done = await queryPerson(type, number)
    } catch (e) {
      logRequestError('[医保] 读卡异常', e)
      toast.error(readingErrorText(e))
    } finally {
      if (!done) record.registration.mdtrt_cert_type = ''
      reading.value = false
    }
  }

  return { reading, read }
}
