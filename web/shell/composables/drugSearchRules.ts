// Code detection and panel placement of the drug search box, kept free of the DOM so they can be
// checked on their own.

export const DRUG_SEARCH_DEBOUNCE_MS = 300
/** Below the box, less room than this (and more above) opens the table upwards. */
export const FLIP_THRESHOLD = 280
export const TABLE_MIN_HEIGHT = 200
export const TABLE_MAX_HEIGHT = 500
/** Room kept for the panel's own frame. */
export const PANEL_EXTRA = 45
export const PANEL_GAP = 0
/** An all-digit text this long or longer is a drug trace code. */
export const TRACE_CODE_MIN_LENGTH = 20
/** Off: only the retail barcode lengths count. */
export const DEFAULT_BARCODE_MIN_LENGTH = 0

const DIGITS = /^\d+$/

/** Retail barcodes: 8 digits beginning "69", 12 to 14 digits, or at least `minLength` digits when set. */
export function isBarcode(text: string, minLength = DEFAULT_BARCODE_MIN_LENGTH): boolean {
  if (!DIGITS.test(text)) return false
  const n = text.length
  if (n === 8 && text.startsWith('69')) return true
  if (n >= 12 && n <= 14) return true
  return minLength > 0 && n >= minLength
}

export function isTraceCode(text: string): boolean {
  return DIGITS.test(text) && text.length >= TRACE_CODE_MIN_LENGTH
}

export function isCodeText(text: string, enableTraceCode: boolean, barcodeMinLength: number): boolean {
  return (enableTraceCode && isTraceCode(text)) || isBarcode(text, barcodeMinLength)
}

export interface Box {
  top: number
  bottom: number
  left: number
}

export interface Placement {
  upward: boolean
  tableHeight: number
  style: Record<string, string>
}

/** Where the floating table goes for a box inside a clipping area (all in window coordinates). */
export function placePanel(
  box: Box,
  clip: { top: number; bottom: number },
  parentWidth: number,
  windowHeight: number,
): Placement {
  const below = clip.bottom - box.bottom - PANEL_GAP
  const above = box.top - clip.top - PANEL_GAP
  const upward = below < FLIP_THRESHOLD && above > below
  const room = upward ? above : below
  const tableHeight = Math.min(TABLE_MAX_HEIGHT, Math.max(TABLE_MIN_HEIGHT, Math.round(room * 0.7)))
  const style: Record<string, string> = {
    position: 'fixed',
    left: `${box.left}px`,
    width: `${parentWidth}px`,
  }
  if (upward) {
    style.bottom = `${windowHeight - box.top + PANEL_GAP}px`
    style.borderRadius = '4px 4px 0 0'
    style.borderBottom = 'none'
  } else {
    const top = Math.min(box.bottom + PANEL_GAP, clip.bottom - (tableHeight + PANEL_EXTRA) - PANEL_GAP)
    style.top = `${top}px`
    style.borderRadius = '0 0 4px 4px'
    style.borderTop = 'none'
  }
  return { upward, tableHeight, style }
}
