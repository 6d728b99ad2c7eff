import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

/** The login page's three layouts, by the window's width. */
export type ScreenKind = 'mobile' | 'tablet' | 'desktop'

/** Below this width the page is laid out for a phone. */
export const TABLET_MIN_WIDTH = 576
/** From this width on the page shows its desktop layout, the only one with the logo. */
export const DESKTOP_MIN_WIDTH = 1200

export function screenKindOf(width: number): ScreenKind {
  if (width < TABLET_MIN_WIDTH) return 'mobile'
  if (width < DESKTOP_MIN_WIDTH) return 'tablet'
  return 'desktop'
}

/** The layout for the window's width now, following its resizes while the owner is mounted. */
export function useScreenKind(win: Window = window): Ref<ScreenKind> {
  const kind = ref<ScreenKind>(screenKindOf(win.innerWidth))
  const update = () => (kind.value = screenKindOf(win.innerWidth))
  onMounted(() => {
    update()
    win.addEventListener('resize', update)
  })
  onBeforeUnmount(() => win.removeEventListener('resize', update))
  return kind
}
