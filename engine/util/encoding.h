// Byte-to-text encodings shared by the engine and the app: Base64 (standard and URL-safe alphabets,
// padded or not), lower-case hex, and UTF-8 validation. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::util {

enum class Base64 : std::uint8_t { Standard, StandardNoPad, Url, UrlNoPad };

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64 alphabet = Base64::Standard);
std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::Standard);
// Strict decode: characters outside the alphabet, wrong padding or non-zero trailing bits fail.
// The padded alphabets require padding; the unpadded ones refuse it.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                       Base64 alphabet = Base64::Standard);

std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string hex_encode(std::string_view bytes);
// Accepts upper and lower case; an odd length or a non-hex character fails.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

// Describes why bytes are not UTF-8, in the form "invalid utf-8 sequence of 1 bytes from index 3"
// or "incomplete utf-8 byte sequence from index 5".
struct Utf8Failure {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_len;  // none: the input ends inside a sequence
  std::string to_string() const;
};

// Checks well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
std::optional<Utf8Failure> utf8_check(std::string_view bytes);
inline bool is_utf8(std::string_view bytes) { return !utf8_check(bytes).has_value(); }

// Whether every byte is below 0x80: such a text is UTF-8 with no further check, and nearly all
// stored texts and keys are. Read a word at a time; a text's last bytes as one word overlapping
// the one before, since most texts are short.
inline bool is_ascii(std::string_view s) {
  constexpr std::uint64_t kTops = 0x8080808080808080ULL;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t any = 0;
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, sizeof word);
      any |= word;
    }
    std::memcpy(&word, p + n - 8, sizeof word);
    any |= word;
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    any = first | last;
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last are all of them.
    any = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) | static_cast<unsigned char>(p[n - 1]);
  }
  return (any & kTops) == 0;
}

}  // namespace tolvane::util
