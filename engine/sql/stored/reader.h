// StoredReader: the cursor that every stored-form reader consumes from.
//
// It borrows the bytes (the caller keeps them alive while reading) and only moves forward. A read
// of a fixed-width item that does not fit what is left moves the cursor to the end and fails with
// the unexpected-end failure ("failed to fill whole buffer"), so a damaged length never makes a
// reader look past its input. The cursor also counts how deeply the readers have nested, so that
// hostile input cannot exhaust the stack (kMaxNesting).
//
// One reader at a time; no locks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/err/inner.h"

namespace tolvane::sql::stored {

// How many revisioned records may be open inside one another while reading or writing (a value
// in an array is two: the Value and the Array).
inline constexpr int kMaxNesting = 512;

// Bytes and codec failures of the primitive layer.
template <class T>
using CodecResult = std::expected<T, err::BinaryCodecError>;

class StoredReader {
 public:
  explicit StoredReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The reader borrows: a temporary buffer would be gone before the first read.
  StoredReader(std::vector<std::uint8_t>&&) = delete;
  explicit StoredReader(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }
  bool empty() const { return pos_ == bytes_.size(); }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

  CodecResult<std::uint8_t> byte() {
    if (empty()) return std::unexpected(eof());
    return bytes_[pos_++];
  }

  // Exactly n bytes, or the end of the input and the unexpected-end failure.
  CodecResult<std::span<const std::uint8_t>> take(std::size_t n) {
    if (n > remaining()) {
      pos_ = bytes_.size();
      return std::unexpected(eof());
    }
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

  // A little-endian integer or IEEE 754 float of its full width.
  template <class T>
    requires std::is_arithmetic_v<T>
  CodecResult<T> le() {
    auto bytes = take(sizeof(T));
    if (!bytes) return std::unexpected(std::move(bytes).error());
    T v;
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    std::memcpy(&v, bytes->data(), sizeof(T));
    return v;
  }

  // Nesting bookkeeping: enter() is false once kMaxNesting levels are open.
  bool enter() {
    if (depth_ >= kMaxNesting) return false;
    ++depth_;
    return true;
  }
  void leave() { --depth_; }
  int depth() const { return depth_; }

  static err::BinaryCodecError eof() { return err::BinaryCodecError::io(err::IoError::unexpected_eof()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace tolvane::sql::stored
