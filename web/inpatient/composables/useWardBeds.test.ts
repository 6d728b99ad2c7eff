import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({
  getWardPage: vi.fn(),
  getWardRoomPage: vi.fn(),
  getWardBedPage: vi.fn(),
  getDictItems: vi.fn(),
}))
vi.mock('@/inpatient/api/ward', () => api)
vi.mock('@/shell/api/dict', () => api)

import { useWardBeds } from './useWardBeds'
import { clearDictCache } from '@/shell/api/dictCache'

const ok = (result: unknown) => ({ code: 200, message: '', result })
const page = (list: unknown[]) => ok({ list, total: list.length })

/** A request whose answer the test hands over when it likes. */
function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}

const wardA = { id: 1, name: 'A' }
const wardB = { id: 2, name: 'B' }
const roomsOf: Record<number, unknown[]> = {
  1: [{ id: 11, roomNo: 'A101' }],
  2: [{ id: 21, roomNo: 'B201' }],
}

beforeEach(() => {
  clearDictCache()
  vi.clearAllMocks()
  api.getWardPage.mockResolvedValue(page([wardA, wardB]))
  api.getWardBedPage.mockImplementation((q: { roomId: number }) =>
    Promise.resolve(page([{ id: q.roomId * 10, bedNo: String(q.roomId) }])),
  )
  api.getDictItems.mockResolvedValue(ok([]))
})

describe('ward page lists', () => {
  it('entry makes the first ward and its first room current and lists its beds', async () => {
    api.getWardRoomPage.mockImplementation((q: { wardId: number }) =>
      Promise.resolve(page(roomsOf[q.wardId])),
    )
    const state = useWardBeds()
    await state.start()
    expect(state.currentWard.value).toEqual(wardA)
    expect(state.currentRoom.value).toEqual({ id: 11, roomNo: 'A101' })
    expect(state.beds.value).toEqual([{ id: 110, bedNo: '11' }])
    expect(api.getWardRoomPage).toHaveBeenCalledWith({ wardId: 1, pageNum: 1, pageSize: 10 })
    expect(api.getWardBedPage).toHaveBeenCalledWith({ wardId: 1, roomId: 11, pageNum: 1, pageSize: 20 })
  })

  it('a late room answer for the ward clicked before is dropped', async () => {
    const slowA = held()
    api.getWardRoomPage.mockImplementation((q: { wardId: number }) =>
      q.wardId === 1 ? slowA.promise : Promise.resolve(page(roomsOf[2])),
    )
    const state = useWardBeds()
    const first = state.selectWard(wardA)
    await state.selectWard(wardB)
    expect(state.rooms.value).toEqual(roomsOf[2])

    slowA.answer(page(roomsOf[1]))
    await first
    expect(state.currentWard.value).toEqual(wardB)
    expect(state.rooms.value).toEqual(roomsOf[2])
    expect(state.currentRoom.value).toEqual({ id: 21, roomNo: 'B201' })
    expect(state.beds.value).toEqual([{ id: 210, bedNo: '21' }])
    expect(state.loading.rooms).toBe(false)
  })

  it('a late bed answer for the room clicked before is dropped', async () => {
    api.getWardRoomPage.mockResolvedValue(page([]))
    const slow = held()
    api.getWardBedPage.mockImplementation((q: { roomId: number }) =>
      q.roomId === 11 ? slow.promise : Promise.resolve(page([{ id: 1, bedNo: 'new' }])),
    )
    const state = useWardBeds()
    await state.selectWard(wardA)
    const first = state.selectRoom({ id: 11 })
    await state.selectRoom({ id: 12 })
    slow.answer(page([{ id: 2, bedNo: 'old' }]))
    await first
    expect(state.beds.value).toEqual([{ id: 1, bedNo: 'new' }])
  })

  it('a refused room list keeps the rows it had', async () => {
    api.getWardRoomPage.mockResolvedValueOnce(page(roomsOf[1]))
    const state = useWardBeds()
    await state.selectWard(wardA)
    api.getWardRoomPage.mockResolvedValueOnce({ code: 500, message: '失败', result: null })
    await state.searchRooms()
    expect(state.rooms.value).toEqual(roomsOf[1])
  })
})
