import { describe, expect, it, vi } from 'vitest'
import { FALLBACK_MAP_CENTER, mapCenter } from './mapCenter'

describe('map picker centre', () => {
  const SETTING = '116.3975,39.9087'
  it.each([
    ['stored numbers', { longitude: 121.4737, latitude: 31.2304 }, SETTING, [121.4737, 31.2304]],
    ['stored texts', { longitude: '113.2644', latitude: ' 23.1291' }, SETTING, [113.2644, 23.1291]],
    ['no stored place', {}, SETTING, [116.3975, 39.9087]],
    ['blank stored fields, not 0,0', { longitude: '', latitude: '' }, SETTING, [116.3975, 39.9087]],
    ['a stored half place', { longitude: 121.4737 }, SETTING, [116.3975, 39.9087]],
    ['a stored place out of range', { longitude: 200, latitude: 31 }, SETTING, [116.3975, 39.9087]],
    ['no record and spaces in the setting', null, ' 116.3975 , 39.9087 ', [116.3975, 39.9087]],
    ['an empty setting', null, '', FALLBACK_MAP_CENTER],
    ['a malformed setting', null, '116.3975;39.9087', FALLBACK_MAP_CENTER],
    ['a setting with three parts', null, '1,2,3', FALLBACK_MAP_CENTER],
  ])('%s', (_, store, setting, centre) => {
    expect(mapCenter(store, setting)).toEqual(centre)
  })

  it('reads the build setting at the moment of use', () => {
    vi.stubEnv('VITE_MAP_CENTER', '104.0665,30.5723')
    try {
      expect(mapCenter({ longitude: '', latitude: '' })).toEqual([104.0665, 30.5723])
    } finally {
      vi.unstubAllEnvs()
    }
  })
})
