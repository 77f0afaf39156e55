// The reader of the order-preserving key encoding: a cursor over borrowed key bytes.
//
// Every read takes bytes from the front. The encoding does not describe itself: the caller says
// which type comes next. Failures, and where they leave the cursor:
//   fixed-width item (byte, bool, integers, floats, option tag, variant index) with too few bytes:
//     Io "failed to fill whole buffer", the rest of the input consumed;
//   text without 0x00: UnexpectedEof, cursor unchanged; text not UTF-8: InvalidUtf8, text consumed;
//   counted byte run longer than the input: Io "unexpected end of file", cursor unchanged;
//   option tag other than 0 or 1, variant index not below the variant count: Message.
// The cursor borrows the bytes; texts read in place live as long as they do. Not thread-safe; one
// reader per decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/key/ordered/errors.h"

namespace tolvane::key::ordered {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : p_(bytes.data()), n_(bytes.size()) {}
  explicit Reader(std::string_view bytes)
      : p_(reinterpret_cast<const std::uint8_t*>(bytes.data())), n_(bytes.size()) {}
  // The reader borrows: it must not outlive the bytes.
  explicit Reader(KeyBytes&&) = delete;

  std::size_t remaining() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::span<const std::uint8_t> rest() const { return {p_, n_}; }
  // The next byte without taking it (0 when none is left).
  std::uint8_t peek() const { return n_ == 0 ? 0 : *p_; }
  // Skips up to n bytes (never past the end).
  void consume(std::size_t n);
  // The next n bytes, or Io "unexpected end of file" with the cursor unchanged.
  DecodeResult<std::span<const std::uint8_t>> take_exact(std::size_t n);

  DecodeResult<std::uint8_t> read_u8();
  DecodeResult<bool> read_bool();  // any byte but 0 is true
  DecodeResult<std::uint16_t> read_u16();
  DecodeResult<std::uint32_t> read_u32();
  DecodeResult<std::uint64_t> read_u64();
  DecodeResult<std::int64_t> read_i64();
  DecodeResult<double> read_f64();
  DecodeResult<float> read_f32();
  // Any width the writer's write_unsigned / write_signed wrote.
  template <class U>
  DecodeResult<U> read_unsigned();
  template <class S>
  DecodeResult<S> read_signed();

  // The index of one of `count` variants.
  DecodeResult<std::uint32_t> read_variant_index(std::uint32_t count);
  // An option tag: false absent, true present.
  DecodeResult<bool> read_option_tag();
  // The bytes up to the next 0x00, read in place; the terminator is consumed.
  DecodeResult<std::string_view> read_text();
  DecodeResult<std::string> read_string();  // the same, as an owned copy
  // When the next byte is the list terminator 0x01, takes it and answers true.
  bool take_list_end();

 private:
  DecodeResult<std::span<const std::uint8_t>> fixed(std::size_t n);

  const std::uint8_t* p_;
  std::size_t n_;
};

template <class U>
DecodeResult<U> Reader::read_unsigned() {
  static_assert(std::is_unsigned_v<U>);
  auto bytes = fixed(sizeof(U));
  if (!bytes) return decode_failure(std::move(bytes).error());
  U v = 0;
  for (std::uint8_t b : *bytes) v = static_cast<U>((v << 8) | b);
  return v;
}

template <class S>
DecodeResult<S> Reader::read_signed() {
  using U = std::make_unsigned_t<S>;
  constexpr U kSign = U(1) << (8 * sizeof(U) - 1);
  auto u = read_unsigned<U>();
  if (!u) return decode_failure(std::move(u).error());
  return static_cast<S>(static_cast<U>(*u ^ kSign));
}

}  // namespace tolvane::key::ordered
