/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{vue,js}'],
  // Dark variants follow the system's colour-scheme preference, not an app setting.
  darkMode: 'media',
  // The columns choosers keep these class names in local storage and apply them as read back,
  // so they must exist whether or not a template names them literally.
  safelist: ['grid-cols-1', 'grid-cols-2', 'grid-cols-3'],
  theme: {
    extend: {
      keyframes: {
        emersion: {
          '0%': { opacity: '0', transform: 'scale(0)' },
          '100%': { opacity: '1', transform: 'scale(1)' },
        },
        collapse: {
          '0%': { maxHeight: '0', opacity: '0' },
          '30%': { opacity: '0' },
          '30.01%': { opacity: '1' },
          '100%': { maxHeight: '50rem', opacity: '1' },
        },
      },
      animation: {
        emerging: 'emersion 0.2s',
        collapse: 'collapse 0.5s',
      },
    },
  },
  plugins: [],
}
