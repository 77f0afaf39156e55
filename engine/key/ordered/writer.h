// The primitive writers of the order-preserving key encoding.
//
// Byte rules (BE = big-endian, most significant byte first):
//   byte            the byte                       bool      0x00 false, 0x01 true
//   u16 / u32 / u64 2 / 4 / 8 bytes BE             signed    two's complement, sign bit inverted, BE
//   f32 / f64       bit pattern; negative: all bits inverted, otherwise the sign bit set; BE
//   text            UTF-8 bytes, then 0x00         bytes     u64 BE length, then the bytes
//   fixed bytes     the bytes, no length           option    0x00 absent; 0x01 then the value
//   variant index   u32 BE                         list      the elements, then 0x01
// So comparing two encodings of one type byte by byte (unsigned, a proper prefix first) orders them
// as their values: integers and floats numerically, texts by their bytes.
//
// A key is a concatenation of these fields with nothing before, between or after them. Writers
// append to a buffer the caller owns and never fail for lack of room; the only refusal here is a
// text holding 0x00, which a reader could not tell from a shorter text. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "engine/key/ordered/errors.h"

namespace tolvane::key::ordered {

inline constexpr std::uint8_t kTextEnd = 0x00;
inline constexpr std::uint8_t kListEnd = 0x01;
inline constexpr std::uint8_t kAbsent = 0x00;
inline constexpr std::uint8_t kPresent = 0x01;

inline void write_u8(KeyBytes& out, std::uint8_t b) { out.push_back(b); }
inline void write_bool(KeyBytes& out, bool b) { out.push_back(b ? 1 : 0); }

// Any unsigned width, big-endian.
template <class U>
void write_unsigned(KeyBytes& out, U v) {
  static_assert(std::is_unsigned_v<U>);
  for (int shift = 8 * (static_cast<int>(sizeof(U)) - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void write_u16(KeyBytes& out, std::uint16_t v) { write_unsigned(out, v); }
inline void write_u32(KeyBytes& out, std::uint32_t v) { write_unsigned(out, v); }
inline void write_u64(KeyBytes& out, std::uint64_t v) { write_unsigned(out, v); }

// The sign bit flipped, so that negative numbers sort below positive ones.
template <class S>
void write_signed(KeyBytes& out, S v) {
  using U = std::make_unsigned_t<S>;
  constexpr U kSign = U(1) << (8 * sizeof(U) - 1);
  write_unsigned(out, static_cast<U>(static_cast<U>(v) ^ kSign));
}
inline void write_i64(KeyBytes& out, std::int64_t v) { write_signed(out, v); }

// Order-preserving float bits: negative values have every bit inverted, the others only the sign.
inline std::uint64_t ordered_f64_bits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  constexpr std::uint64_t kSign = std::uint64_t(1) << 63;
  return (bits & kSign) ? ~bits : (bits | kSign);
}
inline double f64_from_ordered_bits(std::uint64_t w) {
  constexpr std::uint64_t kSign = std::uint64_t(1) << 63;
  const std::uint64_t bits = (w & kSign) ? (w & ~kSign) : ~w;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline std::uint32_t ordered_f32_bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  constexpr std::uint32_t kSign = std::uint32_t(1) << 31;
  return (bits & kSign) ? ~bits : (bits | kSign);
}
inline float f32_from_ordered_bits(std::uint32_t w) {
  constexpr std::uint32_t kSign = std::uint32_t(1) << 31;
  const std::uint32_t bits = (w & kSign) ? (w & ~kSign) : ~w;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline void write_f64(KeyBytes& out, double d) { write_u64(out, ordered_f64_bits(d)); }
inline void write_f32(KeyBytes& out, float f) { write_u32(out, ordered_f32_bits(f)); }

inline void write_variant_index(KeyBytes& out, std::uint32_t index) { write_u32(out, index); }
inline void write_option_tag(KeyBytes& out, bool present) { out.push_back(present ? kPresent : kAbsent); }
inline void write_list_end(KeyBytes& out) { out.push_back(kListEnd); }

// The text and its terminator; a text holding 0x00 is refused and nothing is appended.
EncodeResult<void> write_text(KeyBytes& out, std::string_view text);
// u64 BE length, then the bytes.
void write_byte_string(KeyBytes& out, std::span<const std::uint8_t> bytes);
// The bytes alone (the 16-byte node and live-query ids, the 10-byte versionstamp).
void write_fixed_bytes(KeyBytes& out, std::span<const std::uint8_t> bytes);

}  // namespace tolvane::key::ordered
