// The description answers the three instruction dialogs show.

export interface DrugManual {
  drugName?: string
  title?: string
  spec?: string
  nationalCode?: string
  manufacturer?: string
  usageDosage?: string
  ingredient?: string
  indications?: string
  contraindications?: string
  precautions?: string
  pregnantAndLactatingWomenDrugUse?: string
  elderlyDrugUse?: string
  drugInteractions?: string
  storage?: string
}

export interface HerbDescription {
  projectCode?: string
  chsCode?: string
  chsName?: string
  chsPriceLimit?: number | string
  chsPay?: string
  projectName?: string
  functionAttending?: string
  safeDose?: string
  flavor?: string
  productionMethod?: string
  efficacyType?: string
  rawMaterial?: string
}

export interface ServiceDescription {
  projectCode?: string
  countryCode?: string
  chsCode?: string
  chsName?: string
  serviceType?: string
  projectContent?: string
  exceptContent?: string
  state?: string
}

/** The line or row a dialog describes: its codes and, for a Chinese medicine, its project type. */
export interface DescribedItem {
  chsCode?: string | null
  code?: string | null
  countryCode?: string | null
  projectType?: string | null
  [field: string]: unknown
}
