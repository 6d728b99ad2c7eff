import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import type { MapClick, MapLibrary } from '@/admin/components/mapLibrary'
import type { MerchantStore } from '@/admin/types'

const api = vi.hoisted(() => ({ createStore: vi.fn(), getUserList: vi.fn(), updateStore: vi.fn() }))
vi.mock('@/admin/api/system', () => api)

import StoreEditor from './StoreEditor.vue'

// A stand-in for the map service's library: it records where each map opens, and a click
// reverse-geocodes to a fixed address.
const centres: [number, number][] = []
let clickMap: (e: MapClick) => void = () => undefined
const fakeLibrary = {
  Map: class {
    constructor(_: string, options: { center: [number, number] }) {
      centres.push(options.center)
    }
    clearMap() {}
    setZoom() {}
    on(_: 'click', handler: (e: MapClick) => void) {
      clickMap = handler
    }
  },
  Marker: class {},
  Geocoder: class {
    getAddress(_: [number, number], done: (status: string, answer: unknown) => void) {
      done('complete', {
        info: 'OK',
        regeocode: {
          addressComponent: { province: '浙江省', city: '宁波市', district: '海曙区' },
          formattedAddress: '浙江省宁波市海曙区中山西路1号',
        },
      })
    }
  },
  PlaceSearch: class {},
  plugin: (_: string[], ready: () => void) => ready(),
} as unknown as MapLibrary

enableAutoUnmount(afterEach)
beforeEach(() => {
  centres.length = 0
  document.body.innerHTML = ''
  ;(window as unknown as { AMap?: MapLibrary }).AMap = fakeLibrary
  api.getUserList.mockImplementation(() => Promise.resolve({ code: 200, message: '', result: [] }))
  vi.stubEnv('VITE_MAP_CENTER', '104.0665,30.5723')
})
afterEach(() => {
  vi.unstubAllEnvs()
  delete (window as unknown as { AMap?: MapLibrary }).AMap
})

async function editor(record: MerchantStore) {
  const w = mount(StoreEditor, { props: { visible: false, record }, attachTo: document.body })
  await w.setProps({ visible: true })
  await flushPromises()
  const openMap = async () => {
    document.querySelector<HTMLElement>('[data-test="open-map"]')!.click()
    await flushPromises()
  }
  const confirmMap = async () => {
    const dialogs = [...document.querySelectorAll<HTMLElement>('.el-dialog')]
    const picker = dialogs.find((d) => d.textContent?.includes('选择店铺位置'))!
    const buttons = [...picker.querySelectorAll<HTMLElement>('.el-dialog__footer button')]
    buttons.find((b) => b.textContent?.includes('确定'))!.click()
    await flushPromises()
  }
  return { w, openMap, confirmMap }
}

describe('institution editor map picker', () => {
  it('opens at the institution’s stored place', async () => {
    const { openMap } = await editor({ id: 7, longitude: '121.5440', latitude: '29.8683' })
    await openMap()
    expect(centres).toEqual([[121.544, 29.8683]])
  })

  it('without a stored place opens at the build setting, then at the place chosen in this session', async () => {
    const { openMap, confirmMap } = await editor({ id: '', longitude: '', latitude: '' })
    await openMap()
    expect(centres).toEqual([[104.0665, 30.5723]])

    clickMap({ lnglat: { getLng: () => 121.55, getLat: () => 29.87 } })
    await flushPromises()
    await confirmMap()
    await openMap()
    expect(centres.at(-1)).toEqual([121.55, 29.87])
  })
})
