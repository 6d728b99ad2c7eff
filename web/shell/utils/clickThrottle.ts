// One gate for the whole page against repeated clicks: every caller shares the remembered time.
let lastPassed = 0

/** True when at least `interval` ms passed since the last true answer. */
export function clickThrottle(interval = 2000): boolean {
  const now = Date.now()
  if (now - lastPassed < interval) return false
  lastPassed = now
  return true
}
