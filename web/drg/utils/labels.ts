// The texts and colours the DRG screens derive from the values of a case or a group.
import { toText } from '@/shell/utils/format'

/** 1 男, 2 女, 0 (or nothing) 未知. */
export function genderLabel(gender: unknown): string {
  const g = toText(gender)
  if (g === '1') return '男'
  if (g === '2') return '女'
  return '未知'
}

/** The tag colour of the list's 结余: green for 0 or more, red below 0. */
export function balanceType(value: unknown): 'success' | 'danger' {
  return Number(value) < 0 ? 'danger' : 'success'
}

/** The tag colour of a profit or loss in the analysis: green above 0, red below, grey at 0. */
export function profitType(value: unknown): 'success' | 'danger' | 'info' {
  const n = Number(value)
  if (n > 0) return 'success'
  if (n < 0) return 'danger'
  return 'info'
}

/** "202607" as "2026年07月"; "" for anything else. */
export function monthText(ym: string): string {
  return /^\d{6}$/.test(ym) ? `${ym.slice(0, 4)}年${ym.slice(4)}月` : ''
}

/** A percentage as the tables show it: value + "%", "-" when empty or 0. */
export function percentText(value: unknown): string {
  const n = Number(value)
  return value === null || value === undefined || value === '' || !n ? '-' : `${n}%`
}

export interface CostItem {
  costName: string
  proportion: number
  price: number
}

/** The items the cost ring draws: the first 10 of the analysis. */
export const chartItems = (items: CostItem[]): CostItem[] => items.slice(0, 10)

/** The ring chart of a case's cost structure: the first 10 items around the total in its hole. */
export function costChartOption(items: CostItem[], totalPrice: unknown) {
  const drawn = chartItems(items)
  const total = Number(totalPrice)
  const money = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v).toFixed(2) : '0.00')
  const byName = new Map(drawn.map((i) => [i.costName, i]))
  return {
    tooltip: {
      trigger: 'item',
      formatter: (p: { name: string }) => {
        const i = byName.get(p.name)
        return i ? `${i.costName}<br/>￥${money(i.price)}<br/>占比${i.proportion}%` : p.name
      },
    },
    legend: {
      orient: 'vertical',
      right: 0,
      top: 'middle',
      formatter: (name: string) => {
        const i = byName.get(name)
        return i ? `${name} ￥${money(i.price)} ${i.proportion}%` : name
      },
    },
    title: {
      text: `￥${Number.isFinite(total) && totalPrice !== null && totalPrice !== '' ? total.toFixed(2) : '0.00'}`,
      subtext: '总费用',
      left: '26%',
      top: '44%',
      textAlign: 'center',
    },
    series: [
      {
        type: 'pie',
        radius: ['40%', '81%'],
        center: ['26%', '50%'],
        label: { show: false },
        data: drawn.map((i) => ({ name: i.costName, value: i.price })),
      },
      {
        type: 'pie',
        radius: ['30%', '40%'],
        center: ['26%', '50%'],
        silent: true,
        animation: false,
        tooltip: { show: false },
        label: { show: false },
        itemStyle: { color: 'rgba(64, 158, 255, 0.12)' },
        data: [{ value: 1, name: '' }],
      },
    ],
  }
}
