// The state of the ward page: the wards, the rooms of the current ward and the beds of the current
// room. Each list reads through the shell's paged loader, so only the last request's answer of a list
// lands and a slow answer for a ward (or room) clicked before never fills the card of the one clicked
// after it; a list emptied for a new ward (or room) drops the answer still on its way.
import { reactive, ref, shallowRef } from 'vue'
import { dictItems } from '@/shell/api/dictCache'
import type { DictItem } from '@/shell/api/dict'
import { answered } from '@/shell/utils/feedback'
import { pageQuery, usePagedList } from '@/shell/composables/usePagedList'
import { getWardBedPage, getWardPage, getWardRoomPage } from '@/inpatient/api/ward'
import type { Ward, WardBed, WardRoom } from '@/inpatient/types'

export const WARD_PAGE_SIZE = 10
export const ROOM_PAGE_SIZE = 10
export const BED_PAGE_SIZE = 20
export const ROOM_TYPE_DICT = 'BQFJLX'

const set = (v: unknown) => v !== undefined && v !== null && v !== ''

export function useWardBeds() {
  const currentWard = ref<Ward | null>(null)
  const roomFilters = reactive({ roomNo: '', roomType: '' })
  const currentRoom = ref<WardRoom | null>(null)
  const bedFilter = reactive({ bedNo: '' })
  const roomTypes = shallowRef<DictItem[]>([])

  const wardList = usePagedList<Ward>(getWardPage, pageQuery, '[useWardBeds] wards')
  const roomList = usePagedList<WardRoom>(
    getWardRoomPage,
    (page) => ({
      wardId: currentWard.value?.id,
      ...pageQuery(page),
      ...(set(roomFilters.roomNo) ? { roomNo: roomFilters.roomNo } : {}),
      ...(set(roomFilters.roomType) ? { roomType: roomFilters.roomType } : {}),
    }),
    '[useWardBeds] rooms',
  )
  // The beds of a room are few: the first page is all of them.
  const bedList = usePagedList<WardBed>(
    getWardBedPage,
    () => ({
      wardId: currentWard.value?.id,
      roomId: currentRoom.value?.id,
      pageNum: 1,
      pageSize: BED_PAGE_SIZE,
      ...(set(bedFilter.bedNo) ? { bedNo: bedFilter.bedNo } : {}),
    }),
    '[useWardBeds] beds',
  )
  const { rows: wards, pagination: wardPager } = wardList
  const { rows: rooms, pagination: roomPager } = roomList
  const { rows: beds } = bedList
  wardPager.pageSize = WARD_PAGE_SIZE
  roomPager.pageSize = ROOM_PAGE_SIZE
  const loading = reactive({ wards: wardList.loading, rooms: roomList.loading, beds: bedList.loading })

  function clearRooms() {
    roomList.drop()
    rooms.value = []
    roomPager.total = 0
    clearBeds()
  }
  function clearBeds() {
    bedList.drop()
    currentRoom.value = null
    beds.value = []
  }

  async function loadBeds() {
    if (!currentRoom.value || !currentWard.value) return
    await bedList.load()
  }

  async function selectRoom(room: WardRoom) {
    currentRoom.value = room
    beds.value = []
    await loadBeds()
  }

  /** The current ward's rooms; the first becomes current and its beds load. */
  async function loadRooms() {
    if (!currentWard.value) return
    if (!(await roomList.load())) return
    clearBeds()
    if (rooms.value.length) await selectRoom(rooms.value[0])
  }

  async function selectWard(ward: Ward) {
    currentWard.value = ward
    roomPager.currentPage = 1
    clearRooms()
    await loadRooms()
  }

  /** A page of wards; its first ward becomes current and its rooms load. */
  async function loadWards() {
    if (!(await wardList.load())) return
    if (wards.value.length) {
      await selectWard(wards.value[0])
    } else {
      currentWard.value = null
      clearRooms()
    }
  }

  async function loadRoomTypes() {
    const res = await dictItems(ROOM_TYPE_DICT)
    if (answered(res)) roomTypes.value = Array.isArray(res.result) ? res.result : []
  }

  const roomTypeText = (value: unknown) =>
    roomTypes.value.find((item) => String(item.value) === String(value))?.text ?? ''

  function changeWardPage(page: number) {
    wardPager.currentPage = page
    return loadWards()
  }
  function changeRoomPage(page: number) {
    roomPager.currentPage = page
    return loadRooms()
  }
  function searchRooms() {
    roomPager.currentPage = 1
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
