/*
 * Decodes key items from the front of a borrowed byte range by advancing a pointer and shrinking a
 * count. Numbers pass through fixed, and bools, floats, tags and variant indexes build on those
 * number reads; texts and list ends inspect the bytes directly.
 */
#include "engine/key/ordered/reader.h"

#include <cstring>

#include "engine/key/ordered/writer.h"
#include "engine/util/encoding.h"

namespace tolvane::key::ordered {

void Reader::consume(std::size_t n) {
  // Without the clamp the unsigned count would wrap around.
  if (n > n_) n = n_;
  p_ += n;
  n_ -= n;
}

DecodeResult<std::span<const std::uint8_t>> Reader::take_exact(std::size_t n) {
  // Tested before consume, which would silently shorten an oversized n.
  if (n > n_) return decode_failure(take_exact_error());
  std::span<const std::uint8_t> out{p_, n};
  consume(n);
  return out;
}

DecodeResult<std::span<const std::uint8_t>> Reader::fixed(std::size_t n) {
  if (n > n_) {
    consume(n_);
    return decode_failure(short_input_error());
  }
  std::span<const std::uint8_t> out{p_, n};
  consume(n);
  return out;
}

DecodeResult<std::uint8_t> Reader::read_u8() { return read_unsigned<std::uint8_t>(); }

DecodeResult<bool> Reader::read_bool() {
  auto b = read_u8();
  if (!b) return decode_failure(std::move(b).error());
  return *b != 0;
}

DecodeResult<std::uint16_t> Reader::read_u16() { return read_unsigned<std::uint16_t>(); }
DecodeResult<std::uint32_t> Reader::read_u32() { return read_unsigned<std::uint32_t>(); }
DecodeResult<std::uint64_t> Reader::read_u64() { return read_unsigned<std::uint64_t>(); }
// The sign bit is flipped back after the read: 0x80 and seven 0x00 give 0, 0x7F and seven 0xFF
// give -1.
DecodeResult<std::int64_t> Reader::read_i64() { return read_signed<std::int64_t>(); }

DecodeResult<double> Reader::read_f64() {
  auto w = read_u64();
  if (!w) return decode_failure(std::move(w).error());
  return f64_from_ordered_bits(*w);
}

DecodeResult<float> Reader::read_f32() {
  auto w = read_u32();
  if (!w) return decode_failure(std::move(w).error());
  return f32_from_ordered_bits(*w);
}

DecodeResult<std::uint32_t> Reader::read_variant_index(std::uint32_t count) {
  auto index = read_u32();
  if (!index) return decode_failure(std::move(index).error());
  // The four index bytes are already consumed when this refuses them.
  if (*index >= count) return decode_failure(variant_index_error(*index, count));
  return *index;
}

DecodeResult<bool> Reader::read_option_tag() {
  auto tag = read_u8();
  if (!tag) return decode_failure(std::move(tag).error());
  if (*tag == kAbsent) return false;
  if (*tag == kPresent) return true;
  // Stricter than read_bool, which takes a 2 as true.
  return decode_failure(option_tag_error(*tag));
}

DecodeResult<std::string_view> Reader::read_text() {
  // An empty reader may hold a null pointer, which memchr must not receive even with length 0.
  const void* end = n_ == 0 ? nullptr : std::memchr(p_, kTextEnd, n_);
  if (end == nullptr) return decode_failure(unterminated_text_error());
  const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - p_);
  std::string_view text(reinterpret_cast<const char*>(p_), len);
  // The extra 1 drops the terminator: 61 62 00 yields "ab" and moves three bytes.
  consume(len + 1);
  if (!util::is_utf8(text)) return decode_failure(invalid_utf8_error());
  return text;
}

DecodeResult<std::string> Reader::read_string() {
  auto text = read_text();
  if (!text) return decode_failure(std::move(text).error());
  return std::string(*text);
}

bool Reader::take_list_end() {
  // Input that has run out answers false, so a truncated list is not taken for a finished one.
  if (n_ == 0 || *p_ != kListEnd) return false;
  consume(1);
  return true;
}

}  // namespace tolvane::key::ordered
