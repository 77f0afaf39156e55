import { createTolvaneApp } from './bootstrap.js'

createTolvaneApp().app.mount('#app')
