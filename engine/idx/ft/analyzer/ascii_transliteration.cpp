/*
 * Walks a UTF-8 text one code point at a time and builds its ASCII form. ASCII is copied directly,
 * while other characters go through a per-thread cache in front of the ICU transliterator, so a
 * repeated one is converted once as long as the cache has room. Malformed bytes get the
 * placeholder without reaching either.
 */
#include "engine/idx/ft/analyzer/ascii_transliteration.h"

#include "engine/util/any_to_ascii.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tolvane::idx {
namespace {

constexpr std::string_view kUnknownCharacter = "[?]";
constexpr std::size_t kTransliterationCacheLimit = 8192;

std::string transliterate_character(UChar32 c) {
  const icu::Transliterator* t = util::any_to_ascii_transliterator();
  if (t == nullptr) return std::string(kUnknownCharacter);
  icu::UnicodeString u(c);
  t->transliterate(u);
  std::string out;
  u.toUTF8String(out);
  // A single leftover non-ASCII byte turns the whole character into the placeholder, so partial
  // conversions never get out.
  for (char ch : out) {
    if (static_cast<unsigned char>(ch) >= 128) return std::string(kUnknownCharacter);
  }
  return out;
}

// Once the cache is full, nothing is evicted and new characters land in scratch, which the next
// such call on this thread overwrites; use the returned reference before calling again.
const std::string& cached_transliteration(UChar32 c) {
  thread_local std::unordered_map<UChar32, std::string> cache;
  thread_local std::string scratch;
  if (auto it = cache.find(c); it != cache.end()) return it->second;
  if (cache.size() >= kTransliterationCacheLimit) return scratch = transliterate_character(c);
  return cache.emplace(c, transliterate_character(c)).first->second;
}

}  // namespace

std::string ascii_transliterate(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && c < 128) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0) {
      out += kUnknownCharacter;
    } else {
      out += cached_transliteration(c);
    }
  }
  return out;
}

}  // namespace tolvane::idx
