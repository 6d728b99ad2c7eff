/** Area prefixes of the business server's paths. */
export const CHARGE_API = '/charge-api'
export const CHS_API = '/chs-api'
export const DRG_API = '/drg-api'
