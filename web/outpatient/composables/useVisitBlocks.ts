// The blocks of the open visit, per kind. A block component takes its starting data once, so a
// block that must show other data (a loaded visit, a quoted prescription) gets a new key and
// starts again. What each block holds now lives in its entry's state, which the page hands to the
// block and the block fills: the save, the review and the quote read it from here.
import { reactive } from 'vue'
import { deletePrescription } from '@/outpatient/api/outpatient'
import { answered } from '@/shell/utils/feedback'
import { isEditable } from '@/outpatient/components/prescriptions/shared'
import { SERVICE_BLOCK_KINDS, type ServiceBlockKind } from '@/outpatient/constants/serviceBlocks'
import {
  emptySnapshots,
  withPerDose,
  type BlockSnapshots,
  type ChineseStart,
  type ExternalStart,
  type InfusionStart,
  type LoadedBlocks,
  type PrescriptionKind,
  type WestStart,
} from '@/outpatient/utils/visitAssembly'
import type {
  BlockState,
  InfusionGroup,
  NumberText,
  PrescriptionLine,
  ServiceBlockData,
  ServiceLine,
  VisitLine,
} from '@/outpatient/types'

export interface Entry<T> {
  key: number
  start: T
  /** What the block holds now; empty until its component starts. */
  state: BlockState
}
interface Starts {
  west: WestStart
  infusion: InfusionStart
  ch: ChineseStart
  external: ExternalStart
}

let nextKey = 1
const entry = <T>(start: T): Entry<T> => ({ key: nextKey++, start, state: reactive<BlockState>({}) })

/** A masked block (charged, refunded, closed, withdrawn) can only be read. */
export const isMasked = (status: unknown): boolean => !isEditable(status as NumberText | null | undefined)

export function useVisitBlocks() {
  const services = reactive<Record<ServiceBlockKind, Entry<ServiceBlockData>[]>>({
    check: [],
    inspect: [],
    treat: [],
    operate: [],
    other: [],
  })
  const pres = reactive<{ [K in PrescriptionKind]: Entry<Starts[K]>[] }>({
    west: [],
    infusion: [],
    ch: [],
    external: [],
  })
  const addService = (kind: ServiceBlockKind, start: ServiceBlockData = { status: 1 }) =>
    services[kind].push(entry(start))
  const addPrescription = <K extends PrescriptionKind>(
    kind: K,
    start: Starts[K] = { status: 1 } as Starts[K],
  ) => (pres[kind] as Entry<Starts[K]>[]).push(entry(start))

  async function removeSaved(id: NumberText | undefined): Promise<void> {
    if (id === undefined || id === null || id === '') return
    answered(await deletePrescription({ id }))
  }
  async function removeService(kind: ServiceBlockKind, key: number): Promise<void> {
    const at = services[kind].findIndex((e) => e.key === key)
    if (at < 0) return
    const [gone] = services[kind].splice(at, 1)
    await removeSaved(gone?.state.id ?? gone?.start.id)
  }
  async function removePrescription(kind: PrescriptionKind, key: number): Promise<void> {
    const list = pres[kind] as Entry<{ id?: NumberText }>[]
    const at = list.findIndex((e) => e.key === key)
    if (at < 0) return
    const [gone] = list.splice(at, 1)
    await removeSaved(gone?.state.id ?? gone?.start.id)
  }
  async function removeLines(payload: { projectId: NumberText } | { projectIds: NumberText[] }) {
    answered(await deletePrescription(payload))
  }

  /** The kinds the loaded visit has replace the page's blocks of those kinds. */
  function apply(loaded: LoadedBlocks): void {
    for (const kind of SERVICE_BLOCK_KINDS) {
      const list = loaded.services[kind]
      if (list) services[kind] = list.map(entry)
    }
    if (loaded.west) pres.west = loaded.west.map(entry)
    if (loaded.infusion) pres.infusion = loaded.infusion.map(entry)
    if (loaded.ch) pres.ch = loaded.ch.map(entry)
    if (loaded.external) pres.external = loaded.external.map(entry)
  }

  function clearPrescriptions(): void {
    pres.west = []
    pres.infusion = []
    pres.ch = []
    pres.external = []
  }
  function reset(): void {
    for (const kind of SERVICE_BLOCK_KINDS) services[kind] = []
    clearPrescriptions()
  }

  /** What every block holds now; a block not mounted yet counts with its starting data. */
  function snapshots(): BlockSnapshots {
    const s = emptySnapshots()
    for (const kind of SERVICE_BLOCK_KINDS)
      s.services[kind] = services[kind].map((e) => {
        const x = e.state
        return {
          id: (x.id as NumberText | undefined) ?? e.start.id,
          tableData: (x.tableData as ServiceLine[] | undefined) ?? e.start.prescriptionItems ?? [],
        }
      })
    s.west = pres.west.map((e) => {
      const x = e.state
      return {
        id: x.id ?? e.start.id,
        pharmacyId: (x.pharmacyId as NumberText | undefined) ?? e.start.pharmacyId,
        subType: (x.subType as NumberText | undefined) ?? e.start.subType,
        tableData: (x.tableData as PrescriptionLine[] | undefined) ?? e.start.prescriptionItems ?? [],
      }
    })
    s.infusion = pres.infusion.map((e) => {
      const x = e.state
      return {
        id: x.id ?? e.start.id,
        pharmacyId: (x.pharmacyId as NumberText | undefined) ?? e.start.pharmacyId,
        subType: (x.subType as NumberText | undefined) ?? e.start.subType,
        tableData: (x.tableData as InfusionGroup[] | undefined) ?? e.start.groups ?? [],
      }
    })
    s.ch = pres.ch.map((e) => {
      const x = e.state
      return {
        id: x.id ?? e.start.id,
        tableData: (x.tableData as PrescriptionLine[] | undefined) ?? e.start.prescriptionItems ?? [],
        extendContent: (x.extendContent as Starts['ch']['extendContent']) ?? e.start.extendContent ?? {},
      }
    })
    s.external = pres.external.map((e) => {
      const x = e.state
      return {
        id: x.id ?? e.start.id,
        pharmacyId: (x.pharmacyId as NumberText | undefined) ?? e.start.pharmacyId,
        tableData: (x.tableData as Starts['external']['rows']) ?? e.start.rows ?? [],
      }
    })
    return s
  }

  /** The lines the blocks hold now, as the blocks' own objects (changes show in the blocks). */
  function liveLines(): Record<string, unknown>[] {
    const s = snapshots()
    return [
      ...SERVICE_BLOCK_KINDS.flatMap((k) => s.services[k].flatMap((b) => b.tableData)),
      ...s.west.flatMap((b) => b.tableData),
      ...s.infusion.flatMap((b) => b.tableData.flatMap((g) => g.list)),
      ...s.ch.flatMap((b) => b.tableData),
      ...s.external.flatMap((b) => b.tableData.filter((r) => r.inventoryId || r.projectId)),
    ] as Record<string, unknown>[]
  }

  // ---- Quoting from the history pane ----

  /** A new block of `kind`; the first block without lines (maybe that new one) starts again with `fill`. */
  function quoteInto<K extends 'west' | 'ch'>(kind: K, fill: (x: BlockState) => Starts[K]): void {
    addPrescription(kind)
    const list = pres[kind] as Entry<Starts[K]>[]
    const at = list.findIndex((e) => {
      const x = e.state
      const lines = (x.tableData as unknown[] | undefined) ?? (e.start as WestStart).prescriptionItems ?? []
      return lines.length === 0
    })
    const target = list[at]
    if (target) list[at] = entry(fill(target.state))
  }

  function quoteWestern(lines: VisitLine[]): void {
    quoteInto('west', (x) => ({
      id: x.id,
      status: 1,
      pharmacyId: x.pharmacyId as NumberText | undefined,
      subType: x.subType as NumberText | undefined,
      subTypeName: x.subTypeName as string | undefined,
      prescriptionItems: (lines as PrescriptionLine[]).map(withPerDose),
    }))
  }
  function quoteChinese(data: {
    prescriptionItems: VisitLine[]
    extendContent: Record<string, unknown>
  }): void {
    quoteInto('ch', (x) => ({
      id: x.id,
      status: 1,
      prescriptionItems: data.prescriptionItems as PrescriptionLine[],
      extendContent: { ...(data.extendContent as ChineseStart['extendContent']) },
    }))
  }
  function quoteInfusion(groups: (VisitLine & { list: VisitLine[] })[]): void {
    addPrescription('infusion', {
      status: 1,
      groups: groups.map((g) => ({
        ...(g as unknown as InfusionGroup),
        approach: String(g.approach ?? ''),
        frequency: String(g.frequency ?? ''),
        frequencyValue: (g.frequencyValue as NumberText | undefined) ?? '',
        days: (g.days as NumberText | undefined) ?? null,
        list: (g.list as PrescriptionLine[]).map(withPerDose),
      })),
    })
  }
  function quoteServices(lists: Record<string, VisitLine[]>): void {
    const byList: Record<string, ServiceBlockKind> = {
      checkItemList: 'check',
      inspectItemList: 'inspect',
      treatItemList: 'treat',
      operateItemList: 'operate',
      otherItemList: 'other',
    }
    for (const [list, kind] of Object.entries(byList)) {
      const lines = lists[list]
      if (lines?.length) addService(kind, { status: 1, prescriptionItems: lines as unknown as ServiceLine[] })
    }
  }

  return {
    services,
    pres,
    addService,
    addPrescription,
    removeService,
    removePrescription,
    removeLines,
    apply,
    clearPrescriptions,
    reset,
    snapshots,
    liveLines,
    quoteWestern,
    quoteChinese,
    quoteInfusion,
    quoteServices,
  }
}
