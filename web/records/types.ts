// The temperature sheet: the chart answer of the server and the sheet data both drawings read.

export type TemperatureKind = 'kw' | 'yw' | 'gw'

/** One point of a sheet list, placed in its day and slot. */
export interface SheetPoint {
  /** The day, a blank and the slot hour with ":00:00". */
  measureTime: string
  date: string
  hour: number
  value: number | string
  type?: TemperatureKind
  /** The temperature after physical cooling. */
  phValue?: number
  /** Events: the raw event time and the type's label. */
  eventTime?: string
  typeLabel?: string
}

export interface SheetPointLists {
  wd: SheetPoint[]
  pulse: SheetPoint[]
  heartRate: SheetPoint[]
  painScore: SheetPoint[]
  eventDatas: SheetPoint[]
  breathing: SheetPoint[]
  respiratorDatas: SheetPoint[]
}

export interface SheetPatient {
  name: string
  sex: string
  age: string
  bedNo: string
  inpNo: string
  admissionDateTime: string
  endemicName: string
  medicalHao: string
}

export interface SheetData {
  data: {
    hspName: string
    skinTestDrug: string
    skinTestResult: string
    skinTestResultLabel: string
    drugAllergy: string
    oxygenFlag: string
    oxygenFlagLabel: string
    oxygenFlow: string
  }
  beginDate: string
  patientList: Partial<SheetPatient>
  dayList: string[]
  dayOps: string[]
  dates: string[]
  breathingList: string[]
  dayMap: Record<string, string[]>
  pointTime: SheetPointLists
}

export type Num = number | string | null | undefined

/** One measured time of a chart day. */
export interface ChartVital {
  measureTime?: string
  pulse?: Num
  heartRate?: Num
  tempOral?: Num
  tempAxillary?: Num
  tempAnal?: Num
  breathing?: Num
  respirator?: Num
  painScore?: Num
  coolingTemp?: Num
  coolingTempAfter?: Num
  measureStatus?: string | number | null
}

export interface ChartEvent {
  eventType?: string | number | null
  eventTime?: string | null
  remark?: string | null
}

export interface ChartDay {
  date?: string
  admissionDay?: Num
  postoperativeDay?: Num
  postpartumDay?: Num
  points?: ChartVital[]
  bloodPressure1?: string | null
  bloodPressure?: string | null
  bloodPressure2?: string | null
  intakeValue?: Num
  outputValue?: Num
  stoolValue?: Num
  weight?: Num
  height?: Num
  oxygenFlag?: string | number | null
  oxygenFlow?: Num
}

export interface ChartAnswer {
  days?: ChartDay[]
  events?: ChartEvent[]
  /** Units of the day rows: intake, output and stool. */
  dayUnits?: { intake?: string; output?: string; stool?: string }
  beginDate?: string
  hspName?: string
  skinTestDrug?: string | null
  skinTestResult?: string | number | null
  drugAllergy?: string | null
}
