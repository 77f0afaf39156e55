/*
 * Turns bytes into Base64 or hex and back, and finds where a text stops being well-formed UTF-8.
 * The Base64 decoder reads through reverse tables built from the encoder's own alphabets, so the
 * two directions cannot drift apart. The decoders drop their partial output and return no value at
 * the first fault, whereas for utf8_check no value means the bytes are valid.
 */
#include "engine/util/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace tolvane::util {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';

bool is_url(Base64 a) { return a == Base64::Url || a == Base64::UrlNoPad; }
bool is_padded(Base64 a) { return a == Base64::Standard || a == Base64::Url; }

// Indexed by byte value. Bytes outside the alphabet hold -1 because 0 is already the value of 'A'.
std::array<int, 256> reverse_table(std::string_view alphabet) {
  std::array<int, 256> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = int(i);
  return t;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64 alphabet) {
  const std::string_view table = is_url(alphabet) ? kUrl : kStandard;
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes from the top: "foo" is 0x666f6f,
    // giving 25, 38, 61, 47, which is "Zm9v".
    std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out.push_back(table[(n >> 18) & 63]);
    out.push_back(table[(n >> 12) & 63]);
    out.push_back(table[(n >> 6) & 63]);
    out.push_back(table[n & 63]);
  }
  // One or two bytes may remain; their missing low bits count as zero. "f" gives indexes 25 and
  // 32, so "Zg", then two pads if the alphabet is padded.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint32_t(bytes[i + 1]) << 8;
    out.push_back(table[(n >> 18) & 63]);
    out.push_back(table[(n >> 12) & 63]);
    if (rest == 2) out.push_back(table[(n >> 6) & 63]);
    if (is_padded(alphabet)) out.append(rest == 1 ? 2 : 1, kPad);
  }
  return out;
}

std::string base64_encode(std::string_view bytes, Base64 alphabet) {
  return base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), alphabet);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64 alphabet) {
  // Built on the first call, which the language makes thread-safe for local statics, and only read
  // afterwards.
  static const auto kStdRev = reverse_table(kStandard);
  static const auto kUrlRev = reverse_table(kUrl);
  const auto& rev = is_url(alphabet) ? kUrlRev : kStdRev;

  std::size_t pad = 0;
  if (is_padded(alphabet)) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Takes off two pads at most; a third stays in the text and is refused by the table lookup.
    while (pad < 2 && !text.empty() && text.back() == kPad) {
      text.remove_suffix(1);
      ++pad;
    }
  }
  // A lone character after whole groups carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  if (is_padded(alphabet) && pad != (4 - text.size() % 4) % 4) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  // Old bits shift out at the top of acc, which is harmless: at most the lowest 12 are still
  // waiting to be used.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    int v = rev[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t((acc >> bits) & 0xFF));
    }
  }
  // Left-over bits must be zero, otherwise two texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string hex_encode(std::string_view bytes) {
  return hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // Checked first so that text[i + 1] below stays in range.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_digit(text[i]);
    int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(std::uint8_t(hi * 16 + lo));
  }
  return out;
}

std::string Utf8Failure::to_string() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::optional<Utf8Failure> utf8_check(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, most of any text, eight bytes at a time.
    while (i + 8 <= n) {
      // Copied with memcpy because p + i need not be aligned. The mask treats all eight bytes
      // alike, so byte order does not matter.
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    // The word loop can stop exactly at the end, where p[i] would read past the text.
    if (i == n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // Narrowed for four lead bytes: after E0 and F0 lower values would be overlong, after ED
    // higher ones would be surrogates, and after F4 higher ones would pass U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // Continuation bytes, C0, C1 and everything from F5 up cannot start a sequence.
      return Utf8Failure{i, 1};
    }
    // Count how many bytes of the sequence are valid to report the error length.
    std::size_t k = 1;
    for (; k < len; ++k) {
      // Reached only while the bytes so far fit, so the input is cut short rather than wrong and
      // no error length is given.
      if (i + k >= n) return Utf8Failure{i, std::nullopt};
      const unsigned char b = p[i + k];
      const unsigned char l = (k == 1) ? lo : 0x80;
      const unsigned char h = (k == 1) ? hi : 0xBF;
      // Counts the bytes that fit, not the offending one, which may start a sequence itself: e2 82
      // followed by '(' reports 2.
      if (b < l || b > h) return Utf8Failure{i, k};
    }
    i += len;
  }
  return std::nullopt;
}

}  // namespace tolvane::util
