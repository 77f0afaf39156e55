// DocIdBitmap: a set of 64-bit document ids as compressed bitmaps: one 32-bit Roaring bitmap per
// distinct upper half of the ids, in ascending order of that half.
//
// Stored form (the portable 64-bit form; little-endian):
//   bitmap := count:u64 (high:u32 portable-32-bit-roaring)*      ascending `high`, none empty
// The reader checks every bitmap against what is left of its input and refuses repeated or
// descending upper halves ("invalid Roaring bitmap"). A plain value with deep copies;
// thread-compatible.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

struct roaring_bitmap_s;

namespace tolvane::idx {

class DocIdBitmap {
 public:
  DocIdBitmap() = default;
  DocIdBitmap(const DocIdBitmap& other);
  DocIdBitmap& operator=(const DocIdBitmap& other);
  DocIdBitmap(DocIdBitmap&&) noexcept = default;
  DocIdBitmap& operator=(DocIdBitmap&&) noexcept = default;
  ~DocIdBitmap() = default;

  // False when the id was there already / was not there.
  bool insert(std::uint64_t id);
  bool remove(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  std::uint64_t len() const;
  bool is_empty() const { return parts_.empty(); }
  std::vector<std::uint64_t> ids() const;  // ascending

  void encode_into(sql::stored::StoredBytes& out) const;
  // Reads exactly the bytes given (the caller frames them).
  static Result<DocIdBitmap> decode(std::span<const std::uint8_t> bytes);

  friend bool operator==(const DocIdBitmap& a, const DocIdBitmap& b);

 private:
  struct Free {
    void operator()(roaring_bitmap_s* bitmap) const;
  };
  using Part = std::unique_ptr<roaring_bitmap_s, Free>;

  std::map<std::uint32_t, Part> parts_;
};

}  // namespace tolvane::idx
