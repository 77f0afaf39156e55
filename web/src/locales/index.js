import uz from './uz.js'
import ru from './ru.js'
import en from './en.js'

export const messages = { uz, ru, en }
