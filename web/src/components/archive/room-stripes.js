// Stripe colours of the archive rooms, by position in the room list; the tenth takes the first again.
export const ROOM_STRIPES = [
  'border-l-[#FF1010]',
  'border-l-[#00FF19]',
  'border-l-[#00A3FF]',
  'border-l-[#FFC700]',
  'border-l-[#FF6B00]',
  'border-l-[#FF00B8]',
  'border-l-purple-600',
  'border-l-[#00F0FF]',
  'border-l-white-600',
]
