// The error codes of settle-step answers: HTTP status, retry policy, message and operator hint.

export type ChsRetryPolicy = 'NO' | 'YES' | 'CAUTION' | 'DEPENDS'

export interface ChsSettleErrorEntry {
  code: string
  status: number
  retry: ChsRetryPolicy
  message: string
  hint: string
}

const e = (code: string, status: number, retry: ChsRetryPolicy, message: string, hint: string) =>
  [code, { code, status, retry, message, hint }] as const

export const ChsSettleErrorCatalog: Readonly<Record<string, ChsSettleErrorEntry>> = Object.freeze(
  Object.fromEntries([
    e(
      'CHS_COMMON_PARAM_INVALID',
      400,
      'NO',
      '医保结算请求参数不完整或格式不正确',
      '请检查必填项后停留当前步骤重新提交',
    ),
    e(
      'CHS_COMMON_SCENE_MISMATCH',
      400,
      'NO',
      '医保结算场景与当前机构配置不一致',
      '请重新读取机构场景配置后再试',
    ),
    e(
      'SCENE_NOT_IMPLEMENTED',
      501,
      'NO',
      '当前机构尚未启用该医保结算能力',
      '请联系管理员确认开通状态，勿反复重试',
    ),
    e(
      'CHS_CONTEXT_NOT_FOUND',
      404,
      'NO',
      '未找到该次就诊的医保结算上下文',
      '请返回挂号登记页重新发起医保挂号',
    ),
    e('CHS_CONTEXT_PRECONDITION', 409, 'NO', '医保结算上下文状态与当前操作冲突', '请刷新就诊上下文后再继续'),
    e(
      'CHS_REGISTER_PRECONDITION',
      409,
      'NO',
      '当前就诊已完成医保挂号，不能重复挂号',
      '请回退到挂号登记页查看已有结果',
    ),
    e(
      'CHS_REGISTER_IDEMPOTENT',
      200,
      'NO',
      '本次医保挂号已提交过，返回首次结果',
      '展示首次挂号结果，不要发起第二笔挂号',
    ),
    e(
      'CHS_REGISTER_BIZ_REJECT',
      422,
      'NO',
      '医保挂号被医保侧拒绝',
      '展示医保返回原因，本次不生成业务挂号记录',
    ),
    e(
      'CHS_REGISTER_TIMEOUT_UNKNOWN',
      504,
      'CAUTION',
      '医保挂号超时，结果尚未确认',
      '先刷新就诊上下文，再决定是否发起退号补偿',
    ),
    e(
      'CHS_MDRT_INFO_PRECONDITION',
      409,
      'NO',
      '就诊信息上传前置状态不满足',
      '请返回医生站确认医保挂号已完成',
    ),
    e(
      'CHS_MDRT_INFO_BIZ_REJECT',
      422,
      'NO',
      '就诊信息或诊断信息被医保侧拒绝',
      '请按医保返回原因补齐诊断字段',
    ),
    e(
      'CHS_FEE_DETAIL_PRECONDITION',
      409,
      'NO',
      '费用明细上传前置状态不满足',
      '请返回收费页确认就诊信息已上传',
    ),
    e(
      'CHS_FEE_DETAIL_AMOUNT_MISMATCH',
      422,
      'NO',
      '费用明细合计与申报金额不一致',
      '请重新计算明细金额，禁止进入预结算',
    ),
    e(
      'CHS_FEE_DETAIL_BIZ_REJECT',
      422,
      'NO',
      '费用明细被医保侧拒绝',
      '请定位到具体明细行核对目录对照与追溯信息',
    ),
    e('CHS_PRE_SETTLE_PRECONDITION', 409, 'NO', '预结算前置状态不满足', '请返回收费页确认费用明细已上传'),
    e('CHS_PRE_SETTLE_BIZ_REJECT', 422, 'NO', '预结算被医保侧拒绝', '展示医保返回原因后再决定是否重试'),
    e(
      'CHS_PRE_SETTLE_TIMEOUT_UNKNOWN',
      504,
      'CAUTION',
      '预结算超时，结果尚未确认',
      '先查询就诊状态，再决定是否重新预结算',
    ),
    e('CHS_SETTLE_PRECONDITION', 409, 'NO', '正式结算前置状态不满足', '请返回收费页重新预结算'),
    e(
      'CHS_SETTLE_IDEMPOTENT',
      200,
      'NO',
      '本次结算已提交过，返回首次结果',
      '展示首次结算结果，禁止产生第二笔结算',
    ),
    e(
      'CHS_SETTLE_TIMEOUT_UNKNOWN',
      504,
      'CAUTION',
      '结算超时，结果尚未确认',
      '必须先查询结算状态，不得直接重发结算',
    ),
    e('CHS_SETTLE_BIZ_REJECT', 422, 'NO', '正式结算被医保侧拒绝', '展示医保返回原因后再决定是否重试'),
    e('CHS_CANCEL_PRECONDITION', 409, 'NO', '撤销操作前置状态不满足', '请刷新就诊上下文后再发起撤销'),
    e('CHS_CANCEL_CONFIRM_REQUIRED', 409, 'NO', '撤销操作需要二次确认', '弹出二次确认框后再提交撤销'),
    e(
      'CHS_CANCEL_INVALID_TYPE',
      400,
      'NO',
      '撤销类别缺失或不属于合法取值',
      '请选择退号、明细撤销或结算撤销之一',
    ),
    e('CHS_CANCEL_BIZ_REJECT', 422, 'NO', '撤销交易被医保侧拒绝', '展示医保返回原因，不自动重复撤销'),
    e(
      'CHS_CHANNEL_WS_FALLBACK_FAILED',
      503,
      'YES',
      '医保本机连接不可用，同机备用接口也调用失败',
      '保留当前步骤并提供重试入口',
    ),
    e('CHS_CHANNEL_HTTP_UNAVAILABLE', 503, 'YES', '医保本机中台不可达', '请确认本机医保服务已启动后重试'),
    e(
      'CHS_CHANNEL_CONCURRENT_FORBIDDEN',
      409,
      'NO',
      '同一就诊正在其他接入方式上结算',
      '切换接入方式前先刷新就诊上下文',
    ),
    e(
      'CHS_INTERNAL_ERROR',
      500,
      'DEPENDS',
      '医保结算发生未归类内部异常',
      '记录日志并联系管理员排查，勿回显敏感信息',
    ),
  ]),
)

/** The catalogue entry of a code, or undefined for a code outside it (success included). */
export function getChsSettleError(code: unknown): ChsSettleErrorEntry | undefined {
  const key = String(code ?? '')
  return Object.prototype.hasOwnProperty.call(ChsSettleErrorCatalog, key)
    ? ChsSettleErrorCatalog[key]
    : undefined
}

export const CHS_TRANSPORT_CODES = ['CHS_CHANNEL_WS_FALLBACK_FAILED', 'CHS_CHANNEL_HTTP_UNAVAILABLE'] as const
