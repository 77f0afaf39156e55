import { createRouter, createWebHistory } from 'vue-router'

// Pages load on the first navigation to them and stay loaded.
const auth = () => import('@/pages/auth.vue')
const layout = () => import('@/layouts/default.vue')
const watching = () => import('@/pages/watching.vue')
const camera = () => import('@/pages/camera.vue')
const profile = () => import('@/pages/profile.vue')
const archive = () => import('@/pages/archive.vue')
const settings = () => import('@/pages/settings.vue')

// No guards, meta or catch-all: the path alone decides the page, and an unknown path shows nothing.
export const routes = [
  { path: '/auth', name: 'auth', component: auth },
  {
    path: '/',
    name: 'root',
    component: layout,
    redirect: '/auth',
    children: [
      {
        // Groups the watching page and the camera page so both render straight in the layout.
        path: 'watching',
        children: [
          { path: '', name: 'watching', component: watching },
          { path: 'camera/:id', name: 'camera', component: camera },
        ],
      },
      { path: 'profile', name: 'profile', component: profile },
      { path: 'archive', name: 'archive', component: archive },
      { path: 'settings', name: 'settings', component: settings },
    ],
  },
]

export function createAppRouter(history = createWebHistory('/')) {
  return createRouter({ history, routes })
}
