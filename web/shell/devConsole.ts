import { describeFailure } from '@/shell/utils/logError'
// The in-page debugging console, loaded on demand and opened at most once per page.

let consoleState: 'idle' | 'loading' | 'loaded' = 'idle'
let clickCount = 0
let clickTimer: ReturnType<typeof setTimeout> | undefined

type ConsoleLoader = () => Promise<unknown>

const defaultLoader: ConsoleLoader = async () => {
  const { default: VConsole } = await import('vconsole')
  return new VConsole()
}

let loader: ConsoleLoader = defaultLoader

/** Opens the console unless it is loading or loaded; a failed load lets a later trigger try again. */
export async function openDevConsole(): Promise<void> {
  if (consoleState !== 'idle') return
  consoleState = 'loading'
  try {
    await loader()
    consoleState = 'loaded'
  } catch (e) {
    console.warn('[vConsole] 加载失败', describeFailure(e))
    consoleState = 'idle'
  }
}

function onKeydown(e: KeyboardEvent) {
  if (e.ctrlKey && e.shiftKey && e.altKey && e.key.toLowerCase() === 'v') void openDevConsole()
}

/** Five clicks on a version text, each within 2 seconds of the previous one. */
function onClick(e: MouseEvent) {
  const target = e.target
  if (!(target instanceof Element) || !target.closest('.vconsole-trigger')) return
  clickCount++
  clearTimeout(clickTimer)
  clickTimer = setTimeout(() => (clickCount = 0), 2000)
  if (clickCount >= 5) {
    clickCount = 0
    void openDevConsole()
  }
}

export function installDevConsoleTriggers(win: Window = window): void {
  if (win.location.search.includes('vconsole')) void openDevConsole()
  win.addEventListener('keydown', onKeydown)
  win.document.addEventListener('click', onClick, true)
}

/** For tests: replace the loader and forget the state. */
export function resetDevConsoleForTest(testLoader: ConsoleLoader = defaultLoader): void {
  consoleState = 'idle'
  clickCount = 0
  clearTimeout(clickTimer)
  loader = testLoader
}
