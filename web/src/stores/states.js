import { defineStore } from 'pinia'

// Interface flags that several pages share. The state function reads local storage each time it
// runs, so `$reset` after a sign-out (storage emptied) falls back to the defaults.
export const useStatesStore = defineStore('states', {
  state: () => ({
    watchingGridCols: localStorage.getItem('w-grid-cols') ?? 'grid-cols-2',
    archiveGridCols: localStorage.getItem('a-grid-cols') ?? 'grid-cols-2',
    isChangePassword: false,
    isFilterArchive: false,
    isShowImageFullWindow: false,
    showArchiveFilter: false,
  }),
})
