// FstMap: an immutable finite-state-transducer map from sorted byte-string keys to 64-bit values,
// in the stored layout of the terms tree's key sets (written by FstBuilder, fst_builder.h):
//
//   version:u64 (3)  type:u64 (0)  nodes...  count:u64  root:u64  [crc:u32, from version 3]
//
// all little-endian; a node's address is the position of its last (state) byte and it is read
// backwards from there; address 0 is the empty final node. The checksum (masked CRC-32C of the
// bytes before it) is kept, not checked.
//
// Accepting bytes walks every node reachable from the root once, so that every later lookup and
// walk reads inside the bytes and follows targets that strictly decrease (a damaged map can
// neither read out of bounds nor loop). A plain value owning its bytes; thread-compatible.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "engine/err/inner.h"
#include "engine/idx/trees/bkeys.h"

namespace tolvane::idx {

// The one-byte codes 1 to 63 of the common input bytes; 0 for a byte without a code.
std::uint8_t fst_input_code(std::uint8_t input);
// The byte of code 1 to 63.
std::uint8_t fst_code_input(std::uint8_t code);

// The least number of bytes (1 to 8) that hold n; 1 for 0.
std::uint8_t fst_pack_size(std::uint64_t n);

inline constexpr std::size_t kFstHeaderSize = 16;
inline constexpr std::size_t kFstEmptySize = 36;

class FstMap {
 public:
  // Why accepting failed: a format, version or structure fault, and its text.
  enum class Refusal : std::uint8_t { Format, Version, Corrupt };
  struct Refused {
    Refusal kind;
    std::string text;
  };

  static std::expected<FstMap, Refused> accept(std::vector<std::uint8_t> bytes);

  std::uint64_t version() const { return version_; }
  std::uint64_t map_type() const { return map_type_; }
  std::uint64_t root() const { return root_; }
  std::uint64_t len() const { return len_; }
  std::optional<std::uint32_t> checksum() const { return checksum_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  std::optional<std::uint64_t> get(KeySpan key) const;

  // Calls visit(KeySpan key, uint64 value) for each entry in key order until it returns false.
  template <class Visit>
  void for_each(Visit&& visit) const {
    walk([&](KeySpan key, std::uint64_t value) { return visit(key, value); });
  }

  friend bool operator==(const FstMap& a, const FstMap& b) { return a.bytes_ == b.bytes_; }

 private:
  FstMap() = default;
  void walk(const std::function<bool(KeySpan, std::uint64_t)>& visit) const;

  std::vector<std::uint8_t> bytes_;
  std::uint64_t version_ = 0;
  std::uint64_t map_type_ = 0;
  std::uint64_t root_ = 0;
  std::uint64_t len_ = 0;
  std::optional<std::uint32_t> checksum_;
};

}  // namespace tolvane::idx
