import { watch } from 'vue'

/**
 * An owner-controlled dialog's openings: `opened` runs each time it opens; the returned `finish`
 * runs `closed` once per opening, however many ways of closing fire (OK, the close tool, the owner
 * hiding it afterwards).
 */
export function useOpening(visible: () => boolean, opened: () => void, closed: () => void) {
  let open = false
  watch(
    visible,
    (shown) => {
      if (!shown) return
      open = true
      opened()
    },
    { immediate: true },
  )
  return function finish() {
    if (!open) return
    open = false
    closed()
  }
}
