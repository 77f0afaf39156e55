import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useStatesStore } from '@/stores/states.js'

const defaults = {
  watchingGridCols: 'grid-cols-2',
  archiveGridCols: 'grid-cols-2',
  isChangePassword: false,
  isFilterArchive: false,
  isShowImageFullWindow: false,
  showArchiveFilter: false,
}

describe('states store', () => {
  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
  })

  it('starts from the defaults with empty local storage', () => {
    const states = useStatesStore()
    expect(states.$id).toBe('states')
    expect({ ...states.$state }).toEqual(defaults)
  })

  it('takes both grid layouts from local storage', () => {
    localStorage.setItem('w-grid-cols', 'grid-cols-3')
    localStorage.setItem('a-grid-cols', 'grid-cols-1')
    const states = useStatesStore()
    expect(states.watchingGridCols).toBe('grid-cols-3')
    expect(states.archiveGridCols).toBe('grid-cols-1')
  })

  it('reads local storage again on $reset', () => {
    const states = useStatesStore()
    states.isChangePassword = true
    states.showArchiveFilter = true
    states.watchingGridCols = 'grid-cols-1'
    localStorage.setItem('w-grid-cols', 'grid-cols-3')
    states.$reset()
    expect({ ...states.$state }).toEqual({ ...defaults, watchingGridCols: 'grid-cols-3' })
  })

  it('falls back to two columns after storage was emptied', () => {
    localStorage.setItem('w-grid-cols', 'grid-cols-3')
    localStorage.setItem('a-grid-cols', 'grid-cols-3')
    const states = useStatesStore()
    localStorage.clear()
    states.isShowImageFullWindow = true
    states.isFilterArchive = true
    states.$reset()
    expect({ ...states.$state }).toEqual(defaults)
  })
})
