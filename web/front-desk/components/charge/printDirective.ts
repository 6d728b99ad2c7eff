// The print directive, taken where it is used so that the charging pieces print wherever they are
// mounted (the application registers it too).
import type { Directive } from 'vue'
import print from 'vue3-print-nb'

export const vPrint = print as unknown as Directive

/** The sheets the charging page prints, named by their templates' root ids. */
export type ChargeSheet = 'west' | 'infusion' | 'ch' | 'exTreat' | 'record' | 'treatment' | 'ticket'
