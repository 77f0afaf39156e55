// DocIdBitmap: a set of 64-bit document ids as compressed bitmaps: one 32-bit Roaring bitmap per
// distinct upper half of the ids, in ascending order of that half.
//
// Stored form (the portable 64-bit form; little-endian):
//   bitmap := count:u64 (high:u32 portable-32-bit-roaring)*      ascending `high`, none empty
// decode checks every bitmap against what is left of its input and refuses repeated or
// descending upper halves ("invalid Roaring bitmap"). read_portable is the lenient reader of the
// full-text sets: every portable 32-bit form (run containers too), a repeated upper half replaces
// the earlier one, bytes after the last bitmap are left to the caller; its failures are I/O errors
// ("unknown cookie value", "size is greater than supported", "failed to fill whole buffer",
// "invalid Roaring bitmap" for containers whose content contradicts their header). A plain value
// with deep copies; thread-compatible.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/err/inner.h"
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
  // Keeps only the ids `other` holds too.
  void intersect(const DocIdBitmap& other);
  std::uint64_t len() const;
  bool is_empty() const { return parts_.empty(); }
  std::vector<std::uint64_t> ids() const;  // ascending
  // Calls `f` with each id, ascending, without gathering them.
  template <class F>
  void for_each(F&& f) const {
    each_id(+[](std::uint64_t id, void* at) { (*static_cast<std::remove_reference_t<F>*>(at))(id); }, &f);
  }
  std::optional<std::uint64_t> min() const;

  void encode_into(sql::stored::StoredBytes& out) const;
  // Reads exactly the bytes given (the caller frames them).
  static Result<DocIdBitmap> decode(std::span<const std::uint8_t> bytes);
  // Reads one set from the cursor, which is left after it.
  static std::expected<DocIdBitmap, err::IoError> read_portable(sql::stored::StoredReader& in);
  // A stored set on its own: read_portable, failures as EngineError Io.
  static Result<DocIdBitmap> from_stored(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> to_stored() const;

  friend bool operator==(const DocIdBitmap& a, const DocIdBitmap& b);

 private:
  void each_id(void (*call)(std::uint64_t, void*), void* at) const;
  struct Free {
    void operator()(roaring_bitmap_s* bitmap) const;
  };
  using Part = std::unique_ptr<roaring_bitmap_s, Free>;

  std::map<std::uint32_t, Part> parts_;
};

}  // namespace tolvane::idx
