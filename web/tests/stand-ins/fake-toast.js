// Fake of the toast library for unit tests: records every toast and lets the test close one the
// way the operator would (its close handler runs once). Use it through vi.mock:
//
//   vi.mock('vue-toastification', async () => (await import('../stand-ins/fake-toast.js')).toastModule)
//   import { toasts } from '../stand-ins/fake-toast.js'
//   toasts.open()                  // toasts still shown, as { id, kind, content, options }
//   toasts.close(toasts.open()[0]) // closes it, calling its onClose
//   toasts.click(toast)            // a click: its onClick, then closed (the library's close-on-click)
//   toasts.reset()                 // between tests
export const toasts = {
  all: [],
  open() {
    return toasts.all.filter((t) => !t.closed)
  },
  close(toast) {
    if (toast.closed) return
    toast.closed = true
    toast.options?.onClose?.()
  },
  click(toast) {
    toast.options?.onClick?.(() => toasts.close(toast))
    toasts.close(toast)
  },
  reset() {
    toasts.all.length = 0
  },
}

let seq = 0
function add(kind, content, options) {
  seq += 1
  toasts.all.push({ id: seq, kind, content, options, closed: false })
  return seq
}

const toastInterface = Object.assign((content, options) => add('default', content, options), {
  error: (content, options) => add('error', content, options),
  success: (content, options) => add('success', content, options),
  info: (content, options) => add('info', content, options),
  warning: (content, options) => add('warning', content, options),
  clear: () => toasts.all.forEach((t) => toasts.close(t)),
})

export const toastModule = {
  default: { install() {} },
  useToast: () => toastInterface,
}
