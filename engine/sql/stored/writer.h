// StoredWriter: the growable buffer that every stored-form writer appends to, with the nesting
// count that keeps writing as deep as reading may go (a value the reader would refuse is never
// written). Appending to memory does not fail; the writers' results only carry nesting failures
// and those of nested writers.
//
// One writer at a time; no locks.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/sql/stored/reader.h"

namespace tolvane::sql::stored {

using StoredBytes = std::vector<std::uint8_t>;

class StoredWriter {
 public:
  explicit StoredWriter(StoredBytes& out) : out_(out) {}

  StoredBytes& bytes() { return out_; }
  void byte(std::uint8_t b) { out_.push_back(b); }
  void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // As bytes, so that the insert is one copy rather than a conversion of each char.
  void raw(std::string_view bytes) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out_.insert(out_.end(), first, first + bytes.size());
  }

  // A little-endian integer or IEEE 754 float of its full width.
  template <class T>
    requires std::is_arithmetic_v<T>
  void le(T v) {
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_.insert(out_.end(), b, b + sizeof(T));
  }

  bool enter() {
    if (depth_ >= kMaxNesting) return false;
    ++depth_;
    return true;
  }
  void leave() { --depth_; }

 private:
  StoredBytes& out_;
  int depth_ = 0;
};

}  // namespace tolvane::sql::stored
