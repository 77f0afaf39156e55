import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

const src = (p) => fileURLToPath(new URL(p, import.meta.url))

// Device pictures that fail to load fall back to this fixed path, which the dev server
// answers from the source tree; the build copies the file to the same path.
const missingImage = 'src/assets/png/no-image-available.png'
function keepMissingImagePath() {
  return {
    name: 'keep-missing-image-path',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: missingImage, source: readFileSync(src(`./${missingImage}`)) })
    },
  }
}

export const windowEngine = 'chrome102'

export default defineConfig({
  plugins: [vue(), keepMissingImagePath()],
  resolve: { alias: { '@': src('./src') } },
  define: {
    __VUE_I18N_FULL_INSTALL__: true,
    __VUE_I18N_LEGACY_API__: false,
    __INTLIFY_JIT_COMPILATION__: true,
    __INTLIFY_DROP_MESSAGE_COMPILER__: false,
    __INTLIFY_PROD_DEVTOOLS__: false,
  },
  build: {
    // The window's engine: Qt 6.4 WebEngine runs a Chromium 102 core, which drops a whole media
    // query written in range syntax (width<=600px), so scripts and styles are built for it.
    target: windowEngine,
    cssTarget: windowEngine,
    outDir: src('../dist'),
    emptyOutDir: true,
    // Pictures stay files under /assets/ so the native file table serves them by path.
    assetsInlineLimit: 0,
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'happy-dom',
          include: ['tests/unit/**/*.test.js'],
        },
      },
      {
        extends: true,
        test: {
          name: 'e2e',
          environment: 'node',
          include: ['tests/e2e/**/*.test.js'],
          testTimeout: 60000,
          hookTimeout: 60000,
          fileParallelism: false,
        },
      },
    ],
  },
})
