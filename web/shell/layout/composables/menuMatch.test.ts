import { describe, expect, it } from 'vitest'
import {
  activeSecondLevel,
  activeTopMenu,
  firstLeaf,
  itemTarget,
  matchScore,
  normalizeMenuPath,
} from './menuMatch'
import type { MenuNode } from '@/shell/types'

const tree: MenuNode[] = [
  { id: 1, name: '首页', component: '/home' },
  {
    id: 2,
    name: '药房管理',
    component: 'pharmacy-m/',
    children: [
      {
        id: 21,
        name: '发药',
        component: 'pharmacy-m/dispensing/',
        children: [{ id: 211, name: '门诊发药', component: '/pharmacy-m/dispensing/outpatient' }],
      },
      { id: 22, name: '库存', component: '/pharmacy-m/stock' },
    ],
  },
  // an earlier node with an equal score wins; this one never does
  { id: 3, name: '药房副本', component: '/pharmacy-m/dispensing/outpatient' },
  { id: 4, name: '系统', children: [{ id: 41, name: '角色', component: 'sys-m/roles' }] },
]

describe('path matching', () => {
  it.each([
    ['', ''],
    [undefined, ''],
    ['home', '/home'],
    ['/home/', '/home'],
    ['pharmacy-m/dispensing/', '/pharmacy-m/dispensing'],
  ])('normalises %j to %j', (p, out) => expect(normalizeMenuPath(p)).toBe(out))

  it('scores by the longest matching path of the subtree, never by a mere prefix of a segment', () => {
    expect(matchScore(tree[1], '/pharmacy-m/dispensing/outpatient')).toBe(
      '/pharmacy-m/dispensing/outpatient'.length,
    )
    expect(matchScore(tree[1], '/pharmacy-m/dispensing/x')).toBe('/pharmacy-m/dispensing'.length)
    expect(matchScore(tree[1], '/pharmacy-m-other')).toBe(0)
    expect(matchScore(tree[0], '/homepage')).toBe(0)
  })

  it.each([
    ['/pharmacy-m/dispensing/outpatient', 2],
    ['/pharmacy-m/stock/detail', 2],
    ['/sys-m/roles', 4],
    ['/home', 1],
    ['/nowhere', undefined],
  ])('on %s the active first-level menu is %j', (path, id) => {
    expect(activeTopMenu(tree, path)?.id).toBe(id)
  })

  it('second level: remembered child, else the matching child, else the first', () => {
    const kids = tree[1].children!
    expect(activeSecondLevel(kids, '/pharmacy-m/stock', null)?.id).toBe(22)
    expect(activeSecondLevel(kids, '/pharmacy-m/dispensing/outpatient', kids[1])?.id).toBe(22)
    expect(activeSecondLevel(kids, '/nowhere', null)?.id).toBe(21)
    // a remembered item of another menu is ignored
    expect(activeSecondLevel(kids, '/pharmacy-m/stock', tree[0])?.id).toBe(22)
  })

  it('targets: first leaf for a first-level click, first child for an item', () => {
    expect(firstLeaf(tree[1]).id).toBe(211)
    expect(itemTarget(tree[1].children![0])).toBe('/pharmacy-m/dispensing/outpatient')
    expect(itemTarget(tree[1].children![1])).toBe('/pharmacy-m/stock')
  })
})
