import type { Directive } from 'vue'

/** Focuses the element 100 ms after it mounts (after dialogs finish opening). */
export const focus: Directive<HTMLElement> = {
  mounted(el) {
    setTimeout(() => el.focus(), 100)
  },
}
