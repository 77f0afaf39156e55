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
//
// A set of one id holds it in place, without a map or bitmap (an M-tree leaf entry nearly always
// holds one document, and a removal touches a leaf anywhere in the tree): the bitmaps are made when a
// second id arrives, and let go when removals leave one id again. An id read in another container
// form than the one a bitmap of one id is written in (a run, say) stays a bitmap, so that it is
// written back as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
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
  // The moved-from set is empty.
  DocIdBitmap(DocIdBitmap&& other) noexcept;
  DocIdBitmap& operator=(DocIdBitmap&& other) noexcept;
  ~DocIdBitmap() = default;

  // False when the id was there already / was not there. An insert whose allocation is refused
  // leaves the set as it was.
  bool insert(std::uint64_t id);
  bool remove(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  // Keeps only the ids `other` holds too.
  void intersect(const DocIdBitmap& other);
  std::uint64_t len() const;
  bool is_empty() const { return std::holds_alternative<std::monostate>(rep_); }
  std::vector<std::uint64_t> ids() const;  // ascending
  // Calls `f` with each id, ascending, without gathering them.
  template <class F>
  void for_each(F&& f) const {
    each_id(+[](std::uint64_t id, void* at) { (*static_cast<std::remove_reference_t<F>*>(at))(id); }, &f);
  }
  std::optional<std::uint64_t> min() const;
  // What the set holds outside itself, about: nothing for no id or one id; else the map with, for
  // each upper half, its node and a bitmap of one small container, and two bytes for each id.
  std::size_t memory_bytes() const;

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
  using Parts = std::map<std::uint32_t, Part>;

  Parts* parts() { return holds_parts() ? std::get<2>(rep_).get() : nullptr; }
  const Parts* parts() const { return holds_parts() ? std::get<2>(rep_).get() : nullptr; }
  bool holds_parts() const { return rep_.index() == 2; }
  // After a removal from the bitmaps: no id left, or one id the in-place form writes as the
  // bitmap did, is held so.
  void settle() noexcept;

  // No id; one id; or the bitmaps, never empty, none empty.
  std::variant<std::monostate, std::uint64_t, std::unique_ptr<Parts>> rep_;
};

}  // namespace tolvane::idx
