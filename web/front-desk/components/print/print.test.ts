import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import type { Component } from 'vue'
import PrintWest from './PrintWest.vue'
import PrintInfusion from './PrintInfusion.vue'
import PrintCh from './PrintCh.vue'
import PrintExTreatPres from './PrintExTreatPres.vue'
import PrintRecord from './PrintRecord.vue'
import PrintTreatment from './PrintTreatment.vue'
import ChargeTicketPrint from './ChargeTicketPrint.vue'
import { daysText, quantityText } from './printText'

// A visit as the doctor's queue and the bill carry it, with its record.
const userData = {
  outpatientCode: 'MZ202612150007',
  clinicTime: '2026-12-15 09:12:30',
  patient: {
    name: '李秀兰',
    gender: 2,
    age: '46',
    mobile: '13800138000',
    job: '',
    address: '城关镇东街12号',
  },
}
const recordData = {
  dateTime: '2026-12-15 09:12:30',
  departmentName: '内科',
  insuranceTypeName: '职工医保',
  visitStatus: 2,
  caseContent: {
    chiefComplaint: '咳嗽咳痰3天',
    presentHistory: '受凉后出现咳嗽，伴少量白痰',
    diagnosis: 'J20.900 急性支气管炎',
    weight: '58.5',
  },
}

// The printed text with a blank between the texts of separate elements, blanks collapsed.
function text(w: { element: Node }): string {
  const parts: string[] = []
  const walker = document.createTreeWalker(w.element, NodeFilter.SHOW_TEXT)
  for (let n = walker.nextNode(); n; n = walker.nextNode()) parts.push(n.textContent ?? '')
  return parts.join(' ').replace(/\s+/g, ' ')
}
const render = (c: Component, props: Record<string, unknown>) => mount(c, { props })

beforeEach(() => {
  sessionStorage.clear()
  sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 7, organizationName: '康宁社区诊所' }))
})
afterEach(() => vi.useRealTimers())

describe('the heading block of the prescription forms', () => {
  it('prints the institution, title, visit, patient, insurance and address lines', () => {
    const w = render(PrintWest, {
      userData,
      recordData,
      printData: { subTypeName: '普通处方', projectList: [] },
    })
    expect(w.attributes('id')).toBe('west')
    const t = text(w)
    for (const part of [
      '康宁社区诊所 门诊西医处方笺',
      '普通处方',
      '处方号：MZ202612150007',
      '就诊日期：2026-12-15 09:12:30',
      '姓名：李秀兰',
      '性别：女',
      '年龄：46岁',
      '科别：内科',
      '保险类型：职工医保',
      '体重： 58.5kg',
      '电话：13800138000',
      '单位或地址：城关镇东街12号',
      '复诊',
      '主诉：咳嗽咳痰3天',
      '现病史：受凉后出现咳嗽，伴少量白痰',
      '诊断：J20.900 急性支气管炎',
      'Rp：',
    ]) {
      expect(t).toContain(part)
    }
  })

  it('leaves out the weight, the work unit and the visit kind when the record has none', () => {
    const w = render(PrintCh, {
      userData: { ...userData, patient: { ...userData.patient, job: '县第一中学' } },
      recordData: { ...recordData, visitStatus: undefined, caseContent: {} },
    })
    const t = text(w)
    expect(t).toContain('体重： 电话：')
    expect(t).toContain('单位或地址：县第一中学')
    expect(t).not.toMatch(/初诊|复诊/)
  })
})

describe('PrintWest', () => {
  const printData = {
    projectList: [
      {
        projectName: '阿莫西林胶囊',
        spec: '0.25g*24粒',
        count: 2,
        countUnit: '盒',
        unit: '粒',
        dose: 0.5,
        contentUnit: 'g',
        approach: '口服',
        frequency: '3次/日(tid)',
        days: 5,
        remark: '饭后',
      },
      {
        projectName: '复方甘草片',
        spec: '100片',
        num: 1,
        unit: '瓶',
        dose: 2,
        contentUnit: '片',
        approach: '口服',
        frequency: '3次/日(tid)',
        days: '0.00',
      },
    ],
    totalPrice: 32.5,
  }

  it('prints each line with its usage and drops zero days', () => {
    const t = text(render(PrintWest, { userData, recordData, printData }))
    expect(t).toContain('阿莫西林胶囊 0.25g*24粒 2盒')
    expect(t).toContain('用法： 0.5g 口服 3次/日(tid) 5天 饭后')
    expect(t).toContain('复方甘草片 100片 1瓶')
    expect(t).toContain('用法： 2片 口服 3次/日(tid)')
    expect(t).not.toContain('0.00天')
  })

  it('prints the drug fee only with showMoney', () => {
    const withMoney = render(PrintWest, { userData, recordData, printData, showMoney: true })
    expect(withMoney.find('.print-money').text()).toBe('叁拾贰元伍角(￥：32.5)')
    expect(text(withMoney)).toMatch(/审核调配药师 复核发药药师 药品费 叁拾贰元伍角/)
    const without = render(PrintWest, { userData, recordData, printData })
    expect(without.find('.print-money').text()).toBe('')
    expect(text(without)).toContain('医师签名：')
    expect(text(without)).toContain('处方当日有效')
  })
})

describe('print helpers', () => {
  it.each([
    [0, ''],
    ['0', ''],
    [' 0.0', ''],
    ['0.00', ''],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [3, '3天 '],
    ['1.5', '1.5天 '],
  ])('days %j print as %j', (days, out) => {
    expect(daysText(days)).toBe(out)
  })

  it('a quantity is count, else num, in countUnit, else unit', () => {
    expect(quantityText({ count: 2, num: 9, countUnit: '盒', unit: '粒' })).toBe('2盒')
    expect(quantityText({ count: '', num: 9, unit: '粒' })).toBe('9粒')
  })
})

describe('PrintInfusion', () => {
  const line = (name: string, extra: Record<string, unknown> = {}) => ({
    projectName: name,
    spec: '250ml',
    count: 1,
    countUnit: '袋',
    dose: 250,
    contentUnit: 'ml',
    approach: '静滴(ivgtt)',
    ivgtt: '40滴/分',
    frequency: '1次/日(qd)',
    days: 3,
    ...extra,
  })
  const printData = {
    subTypeName: '输液',
    projectList: [
      [
        line('0.9%氯化钠注射液'),
        line('注射用头孢曲松钠', { spec: '1g', dose: 2, contentUnit: 'g', skin: '皮试' }),
      ],
      [line('5%葡萄糖注射液', { days: 2 })],
    ],
    totalPrice: 86,
  }

  it('brackets a group of several lines with the first line days, a single line carries its own', () => {
    const w = render(PrintInfusion, { userData, recordData, printData })
    expect(w.attributes('id')).toBe('infusion')
    const groups = w.findAll('.print-group')
    expect(groups).toHaveLength(2)
    expect(groups[0].find('.print-group__days').text()).toBe('x 3天')
    expect(text(groups[0])).toContain('用法： [皮试]2g 静滴(ivgtt) 40滴/分 1次/日(qd)')
    expect(text(groups[0])).not.toContain('1次/日(qd) 3天')
    expect(groups[1].find('.print-group__bracket').exists()).toBe(false)
    expect(text(groups[1])).toContain('用法： 250ml 静滴(ivgtt) 40滴/分 1次/日(qd) 2天')
    expect(text(w)).toContain('康宁社区诊所 门诊输注处方笺')
  })

  it('a bracketed group without days prints no days beside it', () => {
    const w = render(PrintInfusion, {
      printData: { projectList: [[line('甲', { days: 0 }), line('乙')]] },
    })
    expect(w.find('.print-group__days').text()).toBe('')
  })
})

describe('PrintCh', () => {
  const printData = {
    projectList: [
      { projectName: '金银花', approach: '', count: 10, countUnit: 'g' },
      { projectName: '薄荷', approach: '后下', count: 6, countUnit: 'g' },
      { projectName: '甘草', approach: '', num: 3, unit: 'g' },
    ],
    usageInfo: { doseCount: 7, frequency: '1日1剂', requirement: '水煎服', remark: '忌辛辣' },
    totalPrice: 45.8,
  }

  it('prints the herbs, the usage and the remark', () => {
    const w = render(PrintCh, { userData, recordData, printData, showMoney: true })
    expect(w.attributes('id')).toBe('ch')
    const t = text(w)
    expect(t).toContain('康宁社区诊所 门诊中医处方笺')
    expect(w.findAll('.print-herb').map((h) => text(h).trim())).toEqual([
      '金银花 10g',
      '薄荷 后下 6g',
      '甘草 3g',
    ])
    expect(t).toContain('用法：7剂 1日1剂 水煎服')
    expect(t).toContain('备注：忌辛辣')
    expect(w.find('.print-money').text()).toBe('肆拾伍元捌角(￥：45.8)')
  })

  it('has no remark line without a remark', () => {
    const w = render(PrintCh, { printData: { ...printData, usageInfo: { doseCount: 3 } } })
    expect(text(w)).not.toContain('备注：')
  })
})

describe('PrintExTreatPres', () => {
  const printData = {
    productList: [
      {
        projectName: '艾灸',
        count: 2,
        countUnit: '壮',
        days: 5,
        frequency: '1次/日(qd)',
        remark: '温和灸',
        acupointList: [
          { name: '足三里', num: 2, position: '足阳明胃经' },
          { name: '关元', num: 1, position: '任脉' },
        ],
      },
      { projectName: '拔罐', count: 1, countUnit: '次', frequency: '隔日1次', acupointList: [] },
    ],
    totalPrice: 120,
  }

  it('prints each item with its quantity, acupoints and usage', () => {
    const w = render(PrintExTreatPres, { userData, recordData, printData, showMoney: true })
    expect(w.attributes('id')).toBe('exTreat')
    const items = w.findAll('.print-item').map(text)
    expect(items[0]).toContain('1.艾灸 10壮')
    expect(items[0]).toContain('穴位：[足阳明胃经]足三里、[任脉]关元')
    expect(items[0]).toContain('用法： 共5次，1次/日(qd) ，每次3穴位 ，温和灸')
    expect(items[1]).toContain('2.拔罐 1次')
    expect(items[1]).not.toContain('每次')
    const t = text(w)
    expect(t).toContain('康宁社区诊所 门诊外治处方笺')
    expect(t).toMatch(/执行护士 治疗医师 合计金额 壹佰贰拾元整\(￥：120\)/)
  })
})

describe('PrintRecord', () => {
  const caseContent = {
    ...recordData.caseContent,
    temperature: '37.6',
    pulse: 88,
    breathing: 20,
    minMmHg: 125,
    maxMmHg: 82,
    pastHistory: '高血压病史5年',
    obstetricalHistory: '无烟酒嗜好',
    familyHistory: '无',
    physicalExamination: '双肺呼吸音粗',
    auxiliaryExamination: '血常规未见异常',
    chineseExamination: '舌红苔薄黄，脉浮数',
    syndrome: '风热犯肺',
    therapy: '疏风清热，宣肺止咳',
    chineseSyndrome: '风热证',
  }
  const printData = (caseType: number) => ({
    caseType,
    caseContent,
    doctorName: '王建国',
    departmentName: '内科',
    dateTime: '2026-12-15 09:12:30',
  })

  it.each([
    [
      1,
      '西医门诊病历',
      [
        '既往史：高血压病史5年',
        '个人史：无烟酒嗜好',
        '家族史：无',
        '体格检查：双肺呼吸音粗',
        '专科检查：血常规未见异常',
      ],
      '望闻问切',
    ],
    [
      2,
      '中医门诊病历',
      [
        '望闻问切：舌红苔薄黄，脉浮数',
        '辅助检查：血常规未见异常',
        '辩证分析：风热犯肺',
        '中医治法：疏风清热，宣肺止咳',
        '中医症候：风热证',
      ],
      '既往史',
    ],
  ])('caseType %i prints the %s sections', (caseType, title, sections, absent) => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-12-15T10:30:05'))
    const w = render(PrintRecord, { userData, printData: printData(caseType) })
    expect(w.attributes('id')).toBe('record')
    expect(w.classes()).toContain('print-sheet--a4')
    const t = text(w)
    expect(t).toContain(`康宁社区诊所${title}`)
    expect(t).toContain('就诊日期：2026-12-15 09:12:30')
    expect(t).toContain('门诊号：MZ202612150007')
    expect(t).toContain('姓名：李秀兰 性别：女 年龄：46岁 电话：13800138000')
    expect(t).toContain('生命体征：体温37.6℃，脉搏88次/分，呼吸20次/分， 血压125/82mmHg， 体重58.5kg')
    for (const s of sections) expect(t).toContain(s)
    expect(t).not.toContain(absent)
    expect(t).toContain('诊断：J20.900 急性支气管炎')
    expect(t).toContain('医生：王建国 日期：2026-12-15 10:30:05')
  })
})

describe('PrintTreatment', () => {
  const printData = {
    projectList: [
      { projectName: '血常规', countUnit: '次', count: 1, price: 25, remark: '空腹' },
      { projectName: '胸部正位片', countUnit: '次', count: 1, retailPrice: 60 },
    ],
    totalPrice: 85,
    doctorName: '王建国',
  }

  it('prints the lines, the total with showMoney and the signatures', () => {
    const w = render(PrintTreatment, { userData, recordData, printData, showMoney: true })
    expect(w.attributes('id')).toBe('treatment')
    const rows = w.findAll('tbody tr').map((r) => r.findAll('td').map((c) => c.text()))
    expect(rows).toEqual([
      ['血常规', '次', '1', '25', '空腹'],
      ['胸部正位片', '次', '1', '60', ''],
    ])
    const t = text(w)
    expect(t).toContain('康宁社区诊所 门诊检查治疗单')
    expect(t).toContain('诊断：J20.900 急性支气管炎')
    expect(t).toContain('总费用： 捌拾伍元整(￥：85)')
    expect(t).toContain('医生签字：王建国')
    expect(t).toContain('执行护士：')
  })

  it('leaves the total and the line amounts empty without showMoney', () => {
    const w = render(PrintTreatment, { userData, recordData, printData })
    expect(w.find('.print-money').text()).toBe('')
    expect(w.findAll('tbody tr').map((r) => r.findAll('td')[3].text())).toEqual(['', ''])
  })
})

describe('ChargeTicketPrint', () => {
  const printData = {
    code: 'SF20261215000123',
    projectList: [
      { projectName: '阿莫西林胶囊', num: 2, unit: '盒', price: 12.5, paymentPrice: 12.5, status: 3 },
      { projectName: '布洛芬缓释胶囊', num: 1, unit: '盒', price: 18, paymentPrice: 18, status: 0 },
      { projectName: '维生素C片', num: 3, unit: '瓶', price: '2.333', paymentPrice: '2.333', status: '3' },
    ],
    totalPrice: 31.999,
    paymentPrice: 32,
    paymentTime: '2026-12-15 10:02:11',
    user: userData,
  }

  it('prints the bill without its status-0 lines, each amount with two decimals', () => {
    const w = render(ChargeTicketPrint, { printData })
    expect(w.attributes('id')).toBe('ticket')
    const rows = w.findAll('tbody tr').map((r) => r.findAll('td').map((c) => c.text()))
    expect(rows).toEqual([
      ['阿莫西林胶囊', '2盒', '12.5', '25.00'],
      ['维生素C片', '3瓶', '2.333', '7.00'],
    ])
    const t = text(w)
    for (const part of [
      '结算清单',
      '机构名称：康宁社区诊所',
      '结算序号：SF20261215000123',
      '姓名：李秀兰 性别：女 年龄：46岁',
      '订单金额：31.999',
      '支付金额：32',
      '结算时间：2026-12-15 10:02:11',
      '温馨提示：除药品质量外，药品一经售出，不得退换。',
    ]) {
      expect(t).toContain(part)
    }
  })

  it('leaves out the sex unless 1 or 2, the age when unset and the name without a patient', () => {
    const unknownSex = render(ChargeTicketPrint, {
      printData: { ...printData, user: { patient: { name: '张三', gender: 0, age: '' } } },
    })
    expect(text(unknownSex)).toContain('姓名：张三')
    expect(text(unknownSex)).not.toMatch(/性别|年龄/)
    const noPatient = render(ChargeTicketPrint, { printData: { ...printData, user: {} } })
    expect(text(noPatient)).not.toContain('姓名：')
  })
})
