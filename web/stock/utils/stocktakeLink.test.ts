import { describe, expect, it } from 'vitest'
import { linkTarget } from './stocktakeLink'

describe('linkTarget', () => {
  it.each([
    [
      { linkType: '2', linkCode: 'CK1', type: '盘亏出库' },
      'pharmacy',
      { name: 'outBoundRecord', query: { orderNo: 'CK1' } },
    ],
    [{ linkType: 1, linkCode: 'RK1' }, 'pharmacy', { name: 'warehousingRecord', query: { orderNo: 'RK1' } }],
    [
      { type: '盘盈入库', linkCode: 'RK2' },
      'warehouse',
      { name: 'drugStorageWarehousingRecord', query: { orderNo: 'RK2' } },
    ],
    [
      { type: '盘亏出库', linkCode: 'CK2' },
      'warehouse',
      { name: 'drugStorageOutBoundRecord', query: { orderNo: 'CK2' } },
    ],
    [{ linkType: '', linkCode: '' }, 'pharmacy', null],
  ] as const)('%o on the %s page', (line, kind, want) => expect(linkTarget(line, kind)).toEqual(want))
})
