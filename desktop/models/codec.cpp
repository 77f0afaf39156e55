#include "desktop/models/codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include <emmintrin.h>

#include "engine/sql/text/display.h"

namespace tolvane::desktop::models {

sql::Thing thing_from_text_id(std::string_view table, std::string_view text) {
  return sql::Thing{std::string(table), sql::Id(std::string(text))};
}

std::string id_display(const sql::Id& id) { return sql::display(id); }

std::string entity_id_text(const sql::Id& id) {
  if (const auto* text = std::get_if<std::string>(&id)) return *text;
  return id_display(id);
}

namespace codec {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether any of eight bytes may need an escape: a byte below 0x20, a quote or a backslash each
// set their top bit here (a byte from 0x80 up may too, which only sends it to the byte check).
bool word_may_need_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = 0x8080808080808080ULL;
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t found =
      (w - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes);
  return (found & kTops) != 0;
}

void write_escaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

// Where the first character that needs an escape is, or the text's size.
std::size_t first_escape(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (word_may_need_escape(w)) break;
  }
  for (; i < text.size(); ++i) {
    if (needs_escape(static_cast<unsigned char>(text[i]))) break;
  }
  return i;
}

// Whether no byte of `text` may need an escape, read a word at a time: the last bytes as one word
// overlapping the one before, a short text's as one word padded with a letter. A text this
// answers false for is looked at byte by byte.
// Whether any of sixteen bytes needs an escape: exactly, a byte below 0x20, a quote or a
// backslash (SSE2, which every x86-64 processor has).
bool block_needs_escape(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))) != 0;
}

bool surely_escape_free(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 16) {
    // Sixteen bytes a step, the last sixteen overlapping the step before.
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      if (block_needs_escape(p + i)) return false;
    }
    return !block_needs_escape(p + n - 16);
  }
  std::uint64_t word = kOnes * 'a';
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, sizeof word);
      if (word_may_need_escape(word)) return false;
    }
    std::memcpy(&word, p + n - 8, sizeof word);
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    word = first | (static_cast<std::uint64_t>(last) << 32);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last are all of them.
    word = (word & ~std::uint64_t{0xFFFFFF}) | static_cast<unsigned char>(p[0]) |
           (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
           (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  return !word_may_need_escape(word);
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  const std::size_t first = surely_escape_free(text) ? text.size() : first_escape(text);
  if (first == text.size()) {
    // Most texts need no escape: they go in with their quotes in one write.
    write_json_plain_string(text, out);
    return;
  }
  out.push_back('"');
  // Runs of characters that need no escape go in whole, each up to the next that does.
  std::size_t at = 0;
  std::size_t next = first;
  while (true) {
    out.append(text.data() + at, next - at);
    if (next == text.size()) break;
    write_escaped(static_cast<unsigned char>(text[next]), out);
    at = next + 1;
    next = at + first_escape(text.substr(at));
  }
  out.push_back('"');
}

void write_json_f32(float x, std::string& out) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  // A reply repeats a few thresholds many times: the texts of floats written lately are kept,
  // each in the slot its bits pick, so most are copied instead of made again.
  struct Written {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
    std::array<char, 30> text{};
  };
  thread_local std::array<Written, 16> written{};
  const auto bits = std::bit_cast<std::uint32_t>(x);
  Written& slot = written[(bits * 0x9E3779B1u) >> 28];
  if (slot.size != 0 && slot.bits == bits) {
    out.append(slot.text.data(), slot.size);
    return;
  }
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  std::size_t size = ec == std::errc{} ? static_cast<std::size_t>(end - buf.data()) : 0;
  // A whole number keeps a fraction, so the reply still reads as a float.
  if (std::string_view(buf.data(), size).find_first_of(".e") == std::string_view::npos) {
    buf[size++] = '.';
    buf[size++] = '0';
  }
  out.append(buf.data(), size);
  if (size > 0 && size <= slot.text.size()) {
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(size);
    std::copy_n(buf.data(), size, slot.text.data());
  }
}

bool id_has_nul(std::string_view id) { return id.find('\0') != std::string_view::npos; }

bool id_has_nul(const sql::Thing& id) {
  const auto* text = std::get_if<std::string>(&id.id);
  return text != nullptr && id_has_nul(*text);
}

bool record_id_has_nul(const sql::Object& record) {
  const auto found = record.entries.find("id");
  if (found == record.entries.end()) return false;
  const auto* id = std::get_if<sql::Thing>(&found->second.variant());
  return id != nullptr && id_has_nul(*id);
}

DecodeError nul_id_error() { return DecodeError{"invalid value: an id containing a NUL byte, expected an id text"}; }

}  // namespace codec
}  // namespace tolvane::desktop::models
