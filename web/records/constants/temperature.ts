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
