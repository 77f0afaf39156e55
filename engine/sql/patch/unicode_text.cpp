/*
 * Turns bytes into code points and back without loss, and moves through a byte string by
 * characters without decoding it whole. Everything rests on decode_one: forward walks add up its
 * byte counts, while backward ones go through starts_character, which uses it to test whether a
 * sequence covers a given byte. IndexedCharacters takes its notes in the constructor, and later
 * reads of non-ASCII text move a remembered place; it holds only a view, so the bytes must outlive
 * it.
 */
#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {
namespace {

// A byte that is not part of valid UTF-8 becomes the character kRawByte + byte, a code point that
// valid UTF-8 never yields (lone surrogates), and is written back as the byte itself.
constexpr char32_t kRawByte = 0xDC00;

}  // namespace

Decoded decode_one(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    return {b0, 1};
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  }
  // len is still 0 for a stray continuation byte or a first byte of 0xF8 and above. The size test
  // keeps the loop from reading past the end when a sequence is cut off.
  bool ok = len != 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogates must fail here: ED B2 80 would give 0xDC80, which encode_to writes as the single
  // byte 80.
  if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
  // Only one byte is consumed, so the overlong C0 80 becomes two characters, 0xDCC0 and 0xDC80.
  if (!ok) return {kRawByte + b0, 1};
  return {cp, len};
}

Text decode(std::string_view s) {
  Text out;
  out.reserve(s.size());
  decode_to(s, out);
  return out;
}

void decode_to(std::string_view s, Text& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    const Decoded d = decode_one(s, i);
    out.push_back(d.cp);
    i += d.bytes;
  }
}

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// A byte that continues no sequence always starts a character: a valid sequence takes only
// continuation bytes after its first. A continuation byte starts one (a raw byte) unless the
// nearest byte before it that is no continuation, at most three back, starts a valid sequence
// that reaches it.
bool starts_character(std::string_view s, std::size_t at) {
  if (at == 0 || at >= s.size() || !continuation(s[at])) return true;
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const std::size_t j = at - back;
    if (continuation(s[j])) continue;
    // In E2 82 AC with at = 2, the lead byte is at j = 0 and 0 + 3 > 2, so no character starts
    // there.
    return j + decode_one(s, j).bytes <= at;
  }
  return true;
}

std::size_t previous_character(std::string_view s, std::size_t at) {
  // Needs at > 0, or the subtraction wraps around.
  std::size_t q = at - 1;
  while (q > 0 && at - q < 4 && !starts_character(s, q)) --q;
  return q;
}

std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decode_one(s, i).bytes) ++n;
  return n;
}

std::size_t advance(std::string_view s, std::size_t at, std::size_t n) {
  for (; n > 0 && at < s.size(); --n) at += decode_one(s, at).bytes;
  return at;
}

std::size_t retreat(std::string_view s, std::size_t at, std::size_t n) {
  for (; n > 0 && at > 0; --n) at = previous_character(s, at);
  return at;
}

IndexedCharacters::IndexedCharacters(std::string_view s) : s_(s) {
  ascii_ = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii_) {
    total_ = s.size();
    return;
  }
  for (std::size_t i = 0; i < s.size(); i += decode_one(s, i).bytes) {
    if (total_ % kEvery == 0) notes_.push_back(i);
    ++total_;
  }
}

std::size_t IndexedCharacters::byte_of(std::size_t i) const {
  if (i >= total_) return s_.size();
  if (ascii_) return i;
  std::size_t at;
  std::size_t from;
  // Walking on from the last read costs fewer than 64 steps, and none when the same index is asked
  // for again.
  if (i >= last_index_ && i - last_index_ < kEvery) {
    from = last_index_;
    at = last_byte_;
  } else if (i < last_index_ && last_index_ - i <= 4) {
    from = i;
    at = retreat(s_, last_byte_, last_index_ - i);
  } else {
    // For i = 130 this starts at character 128, from notes_[2], and the loop below takes two
    // steps.
    from = i / kEvery * kEvery;
    at = notes_[i / kEvery];
  }
  for (; from < i; ++from) at += decode_one(s_, at).bytes;
  last_index_ = i;
  last_byte_ = at;
  return at;
}

char32_t IndexedCharacters::operator[](std::size_t i) const {
  if (ascii_) return static_cast<unsigned char>(s_[i]);
  return decode_one(s_, byte_of(i)).cp;
}

void encode_to(char32_t cp, std::string& out) {
  // The range starts at 0x80 because decode_one returns ASCII bytes as themselves. It must be
  // tested first, or these code points would take the three-byte branch.
  if (cp >= kRawByte + 0x80 && cp <= kRawByte + 0xFF) {
    out.push_back(static_cast<char>(cp - kRawByte));
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(const Text& t) {
  std::string out;
  out.reserve(t.size());
  for (const char32_t cp : t) encode_to(cp, out);
  return out;
}
}  // namespace tolvane::sql::text_patch_detail
