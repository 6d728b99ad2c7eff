interface ImportMetaEnv {
  /** The login page's side column (config/.env): the contact number and the three QR images. */
  readonly TORVANEL_CONTACT_PHONE?: string
  readonly TORVANEL_QR_OFFICIAL_ACCOUNT?: string
  readonly TORVANEL_QR_MINI_PROGRAM?: string
  readonly TORVANEL_QR_ENTERPRISE_WECHAT?: string
}
