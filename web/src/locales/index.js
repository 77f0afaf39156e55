import uz from './uz.js'
import ru from './ru.js'
import en from './en.js'

export const messages = { uz, ru, en }

// The languages the settings page offers, in the order it lists them.
export const languages = ['uz', 'ru', 'en']
