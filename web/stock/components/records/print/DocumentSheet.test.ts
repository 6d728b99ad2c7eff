import { afterEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import DocumentSheet from './DocumentSheet.vue'

const text = (el: Element | undefined) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim()

describe('DocumentSheet', () => {
  afterEach(() => sessionStorage.clear())

  it('totals a stock-in below its lines, the count spanning the nine columns before them', () => {
    sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 1, organizationName: '安康仁心诊所' }))
    const w = mount(DocumentSheet, {
      props: {
        direction: 'in',
        printData: {
          typeName: '采购入库',
          stockInCode: 'RK1',
          productList: [
            {
              projectName: '甲',
              batchNo: 'B1',
              endTime: '2027-01-01',
              purchasePriceTotal: 10.25,
              retailPriceTotal: 12,
            },
            { projectName: '乙', purchasePriceTotal: '3.50', retailPriceTotal: null },
          ],
        },
      },
    })
    expect(text(w.find('.stock-sheet__title').element)).toBe('安康仁心诊所采购入库单')
    const cells = w.findAll('.stock-sheet__sum td').map((c) => c.element)
    expect(cells.map(text)).toEqual(['总合计：记录数 2 条', '13.75', '', '12.00'])
    expect(cells[0]?.getAttribute('colspan')).toBe('9')
    expect(text(w.findAll('tbody tr')[1]?.findAll('td')[5]?.element)).toBe('/')
  })

  it('prints a document without lines as its total row alone, with the stock-out columns', () => {
    const w = mount(DocumentSheet, { props: { direction: 'out', printData: { stockOutCode: 'CK1' } } })
    expect(w.findAll('thead th')).toHaveLength(9)
    expect(w.findAll('tbody tr')).toHaveLength(1)
    const cells = w.findAll('.stock-sheet__sum td').map((c) => c.element)
    expect(cells.map(text)).toEqual(['总合计：记录数 -- 条', '', '0.00'])
    expect(cells[0]?.getAttribute('colspan')).toBe('7')
    expect(text(w.find('.stock-sheet__foot').element)).toContain('制单人：')
  })
})
