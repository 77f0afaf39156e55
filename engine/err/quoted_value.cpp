#include "engine/err/quoted_value.h"

namespace tolvane::err {

std::string quoted_value(std::string text) {
  if (text.size() <= kQuotedValueBytes) return text;
  std::size_t cut = kQuotedValueBytes;
  // Back to the first byte of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "...";
  return text;
}

}  // namespace tolvane::err
