import { describe, expect, it } from 'vitest'
import { groupingActions } from './groupingList'

describe('grouping row actions', () => {
  it.each([
    [{ groupStatus: '0', submitStatus: '0', auditStatus: '0' }, []],
    [{ groupStatus: '1', submitStatus: '0', auditStatus: '0' }, ['submit']],
    [{ groupStatus: '1', submitStatus: '1', auditStatus: '0' }, ['withdraw']],
    [{ groupStatus: '1', submitStatus: '1', auditStatus: '1' }, []],
  ])('%o shows %o among its actions', (row, extra) => {
    const keys = groupingActions(row).map((a) => a.key)
    expect(keys.filter((k) => k === 'submit' || k === 'withdraw')).toEqual(extra)
    expect(keys).toEqual(expect.arrayContaining(['group', 'detail', 'edit', 'results']))
  })
})
