// The insurance popover's entries. The four site addresses are build settings (config/.env).
import { insuranceIcon as platformImg } from '@/shell/constants/insuranceIcon'

export interface ChsQuickLink {
  text: string
  /** an icon name (registered globally) or an image */
  icon?: string
  image?: string
  /** a site to open; entries without one open a dialog */
  url?: string
  dialog?: 'InsuredPersonDialog' | 'FixedInstitutionDialog'
}

const env = import.meta.env

export const chsQuickLinks: ChsQuickLink[] = [
  { text: '人员信息获取', icon: 'Search', dialog: 'InsuredPersonDialog' },
  { text: '机构信息获取', icon: 'House', dialog: 'FixedInstitutionDialog' },
  { text: '医保服务平台', image: platformImg, url: env.TORVANEL_CHS_PLATFORM_URL || '' },
  { text: '两定机构登录', image: platformImg, url: env.TORVANEL_CHS_INSTITUTION_LOGIN_URL || '' },
  { text: '医保编码维护', image: platformImg, url: env.TORVANEL_CHS_CODE_URL || '' },
  { text: '2021版医疗服务', image: platformImg, url: env.TORVANEL_CHS_SERVICE_CATALOGUE_URL || '' },
]
