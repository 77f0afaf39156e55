import { ref } from 'vue'
import { defineStore } from 'pinia'
import { useStatesStore } from './states.js'

// The record that the full-window image viewer shows. The archive store shows it as its own
// `selectImage`; the detection store (a clicked notification) and the cameras store (a clicked
// snapshot toast) open the viewer with `open(record)`.
export const useImageWindowStore = defineStore('imageWindowStore', () => {
  const selectImage = ref(null)

  function open(record) {
    selectImage.value = record
    useStatesStore().isShowImageFullWindow = true
  }

  return { selectImage, open }
})
