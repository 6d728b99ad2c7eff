import type { FormItemRule } from 'element-plus'
import { getInstitutionLevel, LEVEL_FIELDS } from '@/shell/api/catalogue'
import type { MedicalServiceItem } from '@/shell/types'
import { levelPriceError } from './serviceCatalogue'

type Rules = Record<string, FormItemRule[]>

const need = (message: string, trigger = 'change'): FormItemRule[] => [{ required: true, message, trigger }]
const empty = (v: unknown) => v === undefined || v === null || v === ''

// A price with its unit: the price first, then its unit.
function priced(
  form: () => MedicalServiceItem,
  field: 'price' | 'costPrice',
  unit: 'priceUnit' | 'costPriceUnit',
) {
  const [missing, noUnit] =
    field === 'price' ? ['请输入单价', '请选择单价单位'] : ['请输入成本价', '请选择成本价单位']
  return [
    {
      trigger: 'blur',
      validator: (_r: unknown, _v: unknown, done: (e?: Error) => void) => {
        const f = form()
        if (empty(f[field])) done(new Error(missing))
        else if (empty(f[unit])) done(new Error(noUnit))
        else done()
      },
    },
  ]
}

/**
 * The form rules of a catalogue editor. Combinations check their prices without units; laboratory
 * single items need a sample type; the examination editor checks the price of the institution's
 * level (read at validation time) and no other level's.
 */
export function serviceRules(
  form: () => MedicalServiceItem,
  kind: { combination?: boolean; sample?: boolean; levelCheck?: boolean },
): Rules {
  const rules: Rules = {
    projectName: need('请输入项目名称', 'blur'),
    financeType: need('请选择财务分类'),
    projectType: need('请选择项目分类'),
    projectOwnership: need('请选择项目所属'),
    status: need('请选择状态'),
  }
  if (kind.combination) {
    rules.price = need('请输入单价', 'blur')
    rules.costPrice = need('请输入成本价', 'blur')
  } else {
    rules.price = priced(form, 'price', 'priceUnit')
    rules.costPrice = priced(form, 'costPrice', 'costPriceUnit')
  }
  if (kind.sample) rules.sampleType = need('请选择样本类型')
  if (kind.levelCheck)
    for (const [lv, field] of Object.entries(LEVEL_FIELDS)) {
      rules[field] = [
        {
          validator: (_r: unknown, _v: unknown, done: (e?: Error) => void) => {
            const level = getInstitutionLevel()
            const message = level === Number(lv) ? levelPriceError(form(), level) : undefined
            done(message ? new Error(message) : undefined)
          },
        },
      ]
    }
  return rules
}
