import { defineStore } from 'pinia'
import { getSessionItem, LocalKey, SessionKey, setSessionItem } from '@/shell/session'
import type { MenuNode } from '@/shell/types'

export type LayoutKind = 'classic' | 'top' | (string & {})

interface AppState {
  layout: LayoutKind
  isDark: boolean
  currMenu: MenuNode | Record<string, never>
  sysMenu: MenuNode[]
  btnMenu: string[]
}

// State as the storages hold it now. The options store's $reset calls this again, so logout's reset
// returns to what storage holds at that moment, not to the values of page start.
function stateFromStorage(): AppState {
  const currMenu = getSessionItem<MenuNode>(SessionKey.currMenu)
  const sysMenu = getSessionItem<MenuNode[]>(SessionKey.HOSPITAL_SYS_MENU)
  const btnMenu = getSessionItem<string[]>(SessionKey.HOSPITAL_BTN_MENU)
  return {
    layout: localStorage.getItem(LocalKey.layout) || 'classic',
    isDark: localStorage.getItem(LocalKey.isDark) === 'true',
    currMenu: currMenu && typeof currMenu === 'object' ? currMenu : {},
    sysMenu: Array.isArray(sysMenu) ? sysMenu : [],
    btnMenu: Array.isArray(btnMenu) ? btnMenu : [],
  }
}

export const useAppStore = defineStore('app', {
  state: stateFromStorage,
  getters: {
    getLayout: (s) => s.layout,
    getIsDark: (s) => s.isDark,
    getCurrMenu: (s) => s.currMenu,
    getSysMenu: (s) => s.sysMenu,
    getBtnMenu: (s) => s.btnMenu,
  },
  actions: {
    setLayout(value: LayoutKind) {
      this.layout = value
      localStorage.setItem(LocalKey.layout, value)
    },
    setIsDark(value: boolean) {
      this.isDark = value
      document.documentElement.classList.toggle('dark', value)
      localStorage.setItem(LocalKey.isDark, value ? 'true' : 'false')
    },
    setCurrMenu(node: MenuNode | Record<string, never>) {
      this.currMenu = node
      setSessionItem(SessionKey.currMenu, node)
    },
    setSysMenu(tree: MenuNode[]) {
      this.sysMenu = tree
      setSessionItem(SessionKey.HOSPITAL_SYS_MENU, tree)
    },
    setBtnMenu(codes: string[]) {
      this.btnMenu = codes
      setSessionItem(SessionKey.HOSPITAL_BTN_MENU, codes)
    },
  },
})
