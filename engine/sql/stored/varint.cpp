/*
 * Handles the integer forms that the header's inline one-byte paths pass on, together with
 * 128-bit, zig-zag and failed-narrowing cases. Both read widths take the first byte themselves and
 * share one helper for the payload, so that byte must be consumed exactly once beforehand. Reader
 * errors are passed on unchanged.
 */
#include "engine/sql/stored/varint.h"

#include <string>

#include <fmt/format.h>

namespace tolvane::sql::stored {
namespace {

template <class T>
CodecResult<T> fixed(StoredReader& in) {
  return in.le<T>();
}

// The prefixed forms shared by both widths; `b` is the first byte, already consumed.
CodecResult<std::uint64_t> read_prefixed64(StoredReader& in, std::uint8_t b) {
  switch (b) {
    case kVarint16: {
      auto v = fixed<std::uint16_t>(in);
      if (!v) return std::unexpected(std::move(v).error());
      return *v;
    }
    case kVarint32: {
      auto v = fixed<std::uint32_t>(in);
      if (!v) return std::unexpected(std::move(v).error());
      return *v;
    }
    case kVarint64: return fixed<std::uint64_t>(in);
    // Refused on the prefix alone, even if the value would fit 64 bits; the payload stays unread.
    case kVarint128: return std::unexpected(err::BinaryCodecError::custom(std::string(kU128RangeText)));
    // A first byte of 250 or less would also land here, so callers handle the one-byte form first.
    default: return std::unexpected(err::BinaryCodecError::custom(std::string(kExtensionPointText)));
  }
}

}  // namespace

// Expects v above 250: 300 becomes FB 2C 01, but 5 would become FB 05 00, which is not the
// shortest form.
void varint_write_prefixed(std::uint64_t v, StoredBytes& out) {
  StoredWriter w(out);
  if (v <= 0xFFFF) {
    w.byte(kVarint16);
    w.le(static_cast<std::uint16_t>(v));
  } else if (v <= 0xFFFFFFFF) {
    w.byte(kVarint32);
    w.le(static_cast<std::uint32_t>(v));
  } else {
    w.byte(kVarint64);
    w.le(v);
  }
}

void varint128_write(u128 v, StoredBytes& out) {
  if (v <= UINT64_MAX) {
    varint_write(static_cast<std::uint64_t>(v), out);
    return;
  }
  StoredWriter w(out);
  w.byte(kVarint128);
  w.le(static_cast<std::uint64_t>(v));
  w.le(static_cast<std::uint64_t>(v >> 64));
}

CodecResult<std::uint64_t> varint_read_prefixed(StoredReader& in, std::uint8_t first) {
  return read_prefixed64(in, first);
}

CodecResult<u128> varint_read_u128(StoredReader& in) {
  auto b = in.byte();
  if (!b) return std::unexpected(std::move(b).error());
  if (*b <= 250) return *b;
  // Must precede the shared helper, which rejects this prefix.
  if (*b == kVarint128) {
    auto lo = in.le<std::uint64_t>();
    if (!lo) return std::unexpected(std::move(lo).error());
    auto hi = in.le<std::uint64_t>();
    if (!hi) return std::unexpected(std::move(hi).error());
    // Widened before the shift, since shifting a 64-bit value by 64 is undefined.
    return (static_cast<u128>(*hi) << 64) | *lo;
  }
  auto v = read_prefixed64(in, *b);
  if (!v) return std::unexpected(std::move(v).error());
  return *v;
}

// Small negatives stay short: -125 maps to 249, one byte, while -126 maps to 251 and takes three.
void zigzag_write(std::int64_t n, StoredBytes& out) { varint_write(zigzag_encode(n), out); }

CodecResult<std::int64_t> zigzag_read(StoredReader& in) {
  auto v = varint_read(in);
  if (!v) return std::unexpected(std::move(v).error());
  return zigzag_decode(*v);
}

// Fails unconditionally; narrow_u16 has already tested the range.
CodecResult<std::uint16_t> narrow_u16_failure(std::uint64_t v) {
  return std::unexpected(
      err::BinaryCodecError::custom(fmt::format("Invalid u16 {}: you may have a version disagreement?", v)));
}

CodecResult<std::uint32_t> narrow_u32_failure(std::uint64_t v) {
  return std::unexpected(
      err::BinaryCodecError::custom(fmt::format("Invalid u32 {}: you may have a version disagreement?", v)));
}

err::BinaryCodecError codec_error_from_display(std::string_view text) {
  return err::BinaryCodecError::custom(std::string(text));
}

}  // namespace tolvane::sql::stored
