// ascii_transliterate: a UTF-8 text in ASCII, character by character. ASCII stays as it is; any
// other character becomes its Latin transliteration stripped of accents ("é" -> "e", "ß" -> "ss",
// "Ж" -> "Z"), or "[?]" when it has none in ASCII (symbols, emoji, malformed bytes). Any thread:
// each thread keeps its own transliterator and a bounded cache of characters already seen.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::idx {

std::string ascii_transliterate(std::string_view text);

}  // namespace tolvane::idx
