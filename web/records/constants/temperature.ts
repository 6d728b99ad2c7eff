// Code sets of the temperature sheet.

/** The six time slots of a sheet day, in hours. */
export const TEMPERATURE_SLOTS = [2, 6, 10, 14, 18, 22] as const

/** TemperatureEventType: the events of a day. */
export const temperatureEventLabels: Record<string, string> = {
  '1': '入院',
  '2': '出院',
  '3': '手术',
  '4': '分娩',
  '5': '转入',
  '6': '转出',
  '7': '死亡',
  '9': '其他',
}

/** MeasureStatus other than 正常: the status marks drawn in place of a measurement. */
export const measureStatusMarks: Record<string, string> = { '1': '外出', '2': '拒测', '3': '请假' }

export const skinTestResultLabels: Record<string, string> = { '0': '无', '1': '阴性', '2': '阳性' }

export const oxygenFlagLabels: Record<string, string> = {
  '0': '无',
  '1': '鼻导管',
  '2': '面罩',
  '3': '高流量',
}

/** The mark of a temperature that could not be measured because it is too low. */
export const NOT_RISING = '不升'

/** Marks that break the temperature curve at their position. */
export const CURVE_BREAK_MARKS = ['请假', '外出', '拒测', '拒试', '拒绝', '不升']

/** Marks the print sheet leaves out of its events (the kit draws measurements only). */
export const KIT_DROPPED_MARKS = ['外出', '拒测', '拒试', '请假', '不升']

/** The temperature kinds: the kit's short codes and their names. */
export const temperatureKinds = { kw: '口温', yw: '腋温', gw: '肛温' } as const

/** MeasureStatus: how a time slot was measured; anything but 正常 stands for no values. */
export const measureStatusLabels: Record<string, string> = { '0': '正常', ...measureStatusMarks }

/** The tag type of each event type in the record list. */
export const eventTagTypes: Record<string, '' | 'success' | 'info' | 'warning' | 'danger'> = {
  '1': 'success',
  '2': 'info',
  '3': 'warning',
  '4': 'warning',
  '5': '',
  '6': '',
  '7': 'danger',
  '9': 'info',
}

export const skinTestDrugLabels: Record<string, string> = { '0': '无', '1': '青霉素', '2': '头孢' }
/** The results of a skin test and the levels of a drug allergy. */
export const testResultLabels: Record<string, string> = { '1': '阴性-', '2': '阳性+' }
export const specialTreatmentLabels: Record<string, string> = { '0': '无', '1': '吸氧', '2': '透析' }

/** The intake and output amounts of a day: their types (where they have one) and units. */
export const amountKinds = [
  {
    key: 'intake',
    label: '入量',
    types: { '1': '总量', '2': '食量', '3': '饮水量', '4': '输液量' },
    units: ['ml'],
  },
  {
    key: 'output',
    label: '出量',
    types: { '1': '总量', '2': '尿量', '3': '引流液', '4': '呕吐物' },
    units: ['ml'],
  },
  {
    key: 'stool',
    label: '大便',
    types: { '0': '正常', '1': '灌肠', '2': '失禁', '3': '人工肛门' },
    units: ['次'],
  },
  { key: 'urine', label: '尿量', types: null, units: ['次', 'ml'] },
  { key: 'other', label: '其他', types: { '2': '尿量', '3': '引流液', '4': '呕吐物' }, units: ['ml', '次'] },
] as const

export type AmountKey = (typeof amountKinds)[number]['key']

/** The persistent storage key of the entry grid's start hour. */
export const VITAL_SIGNS_OFFSET_KEY = 'vital_signs_start_offset'

/** A weight typed as this means the patient is bedridden (saved as -1). */
export const BEDRIDDEN = '卧床'
