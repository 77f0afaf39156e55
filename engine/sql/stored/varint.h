// The variable-length unsigned integer of stored records, and the integer forms built on it.
//
//   v <= 250                 v                        (one byte)
//   v <= 0xFFFF              0xFB  u16 little-endian
//   v <= 0xFFFFFFFF          0xFC  u32 little-endian
//   v <= 0xFFFFFFFFFFFFFFFF  0xFD  u64 little-endian
//   otherwise (128-bit only) 0xFE  u128 little-endian (low 8 bytes first)
//   0xFF                     never written: reserved as an extension point
//
// Writers pick the shortest form; readers accept any longer one (FB 05 00 reads as 5). Signed
// 64-bit integers are zig-zag mapped first (0, -1, 1, -2 become 0, 1, 2, 3). Fields narrower than
// 64 bits are read at full width and then narrowed, failing with "Invalid u16 "/"Invalid u32 ".
//
// Failures are the primitive codec's (err::BinaryCodecError): Io (unexpected end) or Custom.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::sql::stored {

using u128 = unsigned __int128;

inline constexpr std::uint8_t kVarint16 = 251;
inline constexpr std::uint8_t kVarint32 = 252;
inline constexpr std::uint8_t kVarint64 = 253;
inline constexpr std::uint8_t kVarint128 = 254;
inline constexpr std::uint8_t kVarintReserved = 255;

inline constexpr std::string_view kU128RangeText =
    "Invalid value (u128 range): you may have a version or configuration disagreement?";
inline constexpr std::string_view kExtensionPointText =
    "\nByte 255 is treated as an extension point; it should not be encoding anything.\n"
    "Are you using mismatched codec versions or configurations?\n";

// The forms after the first byte, out of line: the one-byte form stays inline in every writer.
void varint_write_prefixed(std::uint64_t v, StoredBytes& out);
inline void varint_write(std::uint64_t v, StoredBytes& out) {
  if (v <= 250) {
    out.push_back(static_cast<std::uint8_t>(v));
  } else {
    varint_write_prefixed(v, out);
  }
}
void varint128_write(u128 v, StoredBytes& out);

// The forms after the first byte (`first` > 250), and the failures of narrowing: out of line,
// so that the one-byte form and the in-range narrowing stay inline in every reader.
CodecResult<std::uint64_t> varint_read_prefixed(StoredReader& in, std::uint8_t first);
CodecResult<std::uint16_t> narrow_u16_failure(std::uint64_t v);
CodecResult<std::uint32_t> narrow_u32_failure(std::uint64_t v);

inline CodecResult<std::uint64_t> varint_read(StoredReader& in) {
  auto b = in.byte();
  if (b && *b <= 250) [[likely]]
    return *b;
  if (!b) return std::unexpected(std::move(b).error());
  return varint_read_prefixed(in, *b);
}
CodecResult<u128> varint_read_u128(StoredReader& in);

// The forms up to 64 bits read in place from [at, end) (the 128-bit one never holds a count or a
// length): false, with `at` anywhere, where the bytes end first or the form is longer.
inline bool varint_read_in_place(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& v) {
  if (at == end) return false;
  const std::uint8_t first = *at++;
  if (first <= 250) [[likely]] {
    v = first;
    return true;
  }
  const std::size_t width = first == kVarint16 ? 2 : first == kVarint32 ? 4 : first == kVarint64 ? 8 : 0;
  if (width == 0 || static_cast<std::size_t>(end - at) < width) return false;
  v = 0;
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | at[i];
  at += width;
  return true;
}

constexpr std::uint64_t zigzag_encode(std::int64_t n) {
  return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}
constexpr std::int64_t zigzag_decode(std::uint64_t v) {
  return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

void zigzag_write(std::int64_t n, StoredBytes& out);
CodecResult<std::int64_t> zigzag_read(StoredReader& in);

// Narrowing of a value read at full width.
inline CodecResult<std::uint16_t> narrow_u16(std::uint64_t v) {
  if (v <= UINT16_MAX) [[likely]]
    return static_cast<std::uint16_t>(v);
  return narrow_u16_failure(v);
}
inline CodecResult<std::uint32_t> narrow_u32(std::uint64_t v) {
  if (v <= UINT32_MAX) [[likely]]
    return static_cast<std::uint32_t>(v);
  return narrow_u32_failure(v);
}

// A Custom failure with the text of a displayable value, or a formatted text.
err::BinaryCodecError codec_error_from_display(std::string_view text);

}  // namespace tolvane::sql::stored
