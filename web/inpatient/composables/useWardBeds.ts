// The state of the ward page: the wards, the rooms of the current ward and the beds of the current
// room. Each list answer is applied only while it answers the last request of its list, so a slow
// answer for a ward (or room) clicked before never fills the card of the one clicked after it.
import { reactive, ref, shallowRef } from 'vue'
import { dictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { answered } from '@/shell/utils/feedback'
import { getWardBedPage, getWardPage, getWardRoomPage } from '@/inpatient/api/ward'
import { requestTickets } from '@/inpatient/utils/ward'
import type { Ward, WardBed, WardRoom } from '@/inpatient/types'

export const WARD_PAGE_SIZE = 10
export const ROOM_PAGE_SIZE = 10
export const BED_PAGE_SIZE = 20
export const ROOM_TYPE_DICT = 'BQFJLX'

const pager = (pageSize: number) => reactive({ pageNum: 1, pageSize, total: 0 })
const set = (v: unknown) => v !== undefined && v !== null && v !== ''

export function useWardBeds() {
  const wards = ref<Ward[]>([])
  const wardPager = pager(WARD_PAGE_SIZE)
  const currentWard = ref<Ward | null>(null)

  const rooms = ref<WardRoom[]>([])
  const roomPager = pager(ROOM_PAGE_SIZE)
  const roomFilters = reactive({ roomNo: '', roomType: '' })
  const currentRoom = ref<WardRoom | null>(null)

  const beds = ref<WardBed[]>([])
  const bedFilter = reactive({ bedNo: '' })

  const roomTypes = shallowRef<DictItem[]>([])
  const loading = reactive({ wards: false, rooms: false, beds: false })

  const wardTickets = requestTickets()
  const roomTickets = requestTickets()
  const bedTickets = requestTickets()

  function clearRooms() {
    roomTickets.take()
    rooms.value = []
    roomPager.total = 0
    clearBeds()
  }
  function clearBeds() {
    bedTickets.take()
    currentRoom.value = null
    beds.value = []
  }

  async function loadBeds() {
    const room = currentRoom.value
    const ward = currentWard.value
    if (!room || !ward) return
    const ticket = bedTickets.take()
    loading.beds = true
    try {
      const params: Record<string, unknown> = {
        wardId: ward.id,
        roomId: room.id,
        pageNum: 1,
        pageSize: BED_PAGE_SIZE,
      }
      if (set(bedFilter.bedNo)) params.bedNo = bedFilter.bedNo
      const res = await getWardBedPage(params)
      if (!bedTickets.current(ticket)) return
      if (answered(res)) beds.value = res.result?.list ?? []
    } finally {
      if (bedTickets.current(ticket)) loading.beds = false
    }
  }

  async function selectRoom(room: WardRoom) {
    currentRoom.value = room
    beds.value = []
    await loadBeds()
  }

  /** The current ward's rooms; the first becomes current and its beds load. */
  async function loadRooms() {
    const ward = currentWard.value
    if (!ward) return
    const ticket = roomTickets.take()
    loading.rooms = true
    try {
      const params: Record<string, unknown> = {
        wardId: ward.id,
        pageNum: roomPager.pageNum,
        pageSize: roomPager.pageSize,
      }
      if (set(roomFilters.roomNo)) params.roomNo = roomFilters.roomNo
      if (set(roomFilters.roomType)) params.roomType = roomFilters.roomType
      const res = await getWardRoomPage(params)
      if (!roomTickets.current(ticket)) return
      if (!answered(res)) return
      rooms.value = res.result?.list ?? []
      roomPager.total = res.result?.total ?? 0
      clearBeds()
      if (rooms.value.length) await selectRoom(rooms.value[0])
    } finally {
      if (roomTickets.current(ticket)) loading.rooms = false
    }
  }

  async function selectWard(ward: Ward) {
    currentWard.value = ward
    roomPager.pageNum = 1
    clearRooms()
    await loadRooms()
  }

  /** A page of wards; its first ward becomes current and its rooms load. */
  async function loadWards() {
    const ticket = wardTickets.take()
    loading.wards = true
    try {
      const res = await getWardPage({ pageNum: wardPager.pageNum, pageSize: wardPager.pageSize })
      if (!wardTickets.current(ticket)) return
      if (!answered(res)) return
      wards.value = res.result?.list ?? []
      wardPager.total = res.result?.total ?? 0
      if (wards.value.length) {
        await selectWard(wards.value[0])
      } else {
        currentWard.value = null
        clearRooms()
      }
    } finally {
      if (wardTickets.current(ticket)) loading.wards = false
    }
  }

  async function loadRoomTypes() {
    const res = await dictItems(ROOM_TYPE_DICT)
    if (answered(res)) roomTypes.value = Array.isArray(res.result) ? res.result : []
  }

  const roomTypeText = (value: unknown) =>
    roomTypes.value.find((item) => String(item.value) === String(value))?.text ?? ''

  function changeWardPage(page: number) {
    wardPager.pageNum = page
    return loadWards()
  }
  function changeRoomPage(page: number) {
    roomPager.pageNum = page
    return loadRooms()
  }
  function searchRooms() {
    roomPager.pageNum = 1
    return loadRooms()
  }
  function resetRooms() {
    roomFilters.roomNo = ''
    roomFilters.roomType = ''
    return searchRooms()
  }
  function resetBeds() {
    bedFilter.bedNo = ''
    return loadBeds()
  }

  /** Entry: the wards (then the first ward's rooms and the first room's beds), then the room types. */
  async function start() {
    await loadWards()
    await loadRoomTypes()
  }

  return {
    wards,
    wardPager,
    currentWard,
    rooms,
    roomPager,
    roomFilters,
    currentRoom,
    beds,
    bedFilter,
    roomTypes,
    loading,
    start,
    loadWards,
    selectWard,
    loadRooms,
    selectRoom,
    loadBeds,
    roomTypeText,
    changeWardPage,
    changeRoomPage,
    searchRooms,
    resetRooms,
    resetBeds,
  }
}
