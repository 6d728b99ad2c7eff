// The insurance mark (83 x 83 px) on insurance buttons and in the insurance popover; alt text "医保".
import insuranceIcon from '@/shell/assets/insurance.png'

export { insuranceIcon }
export const insuranceIconAlt = '医保'
