// Offsets: where each term of a full-text index occurs in each document, kept only by indexes
// with highlights, one OffsetRecords per (document, term) under its "!bo" key.
//
// Writes are held until finish (reads see them first), then made in key order: a rebuild's records
// each add several, and written as one ordered run at its end they cost the transaction far less
// than scattered among the index's other writes. They are held by (document, term), which orders
// as their keys do (both u64 big-endian after the index's names), so a held write makes no key
// until finish. A writer dropped without finish writes nothing.
//
// Stored form (little-endian), for n occurrences:
//   count:u64 (= 1 + 3n)  n:u32  index:u32 × n  (start:u32 end:u32) × n
// An empty value reads as no occurrence; u32 values after the last end are ignored. A value too
// short for its count is Bincode, one whose values do not make n occurrences CorruptedIndex
// "OffsetRecords::try_from(1..4)".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/postings.h"

namespace tolvane::idx {

// One occurrence: the number of the document's text value, and its character range there.
struct Offset {
  std::uint32_t index = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct OffsetRecords {
  std::vector<Offset> list;

  static Result<OffsetRecords> try_from(kvs::ValRef val);
  kvs::Val encode() const;

  friend bool operator==(const OffsetRecords&, const OffsetRecords&) = default;
};

class Offsets {
 public:
  explicit Offsets(std::shared_ptr<const key::IndexKeyNames> names) : names_(std::move(names)) {}

  Result<void> set_offsets(DocId doc, TermId term, const OffsetRecords& offsets);
  Result<std::optional<OffsetRecords>> get_offsets(kvs::Transaction& tx, DocId doc, TermId term) const;
  Result<void> remove_offsets(DocId doc, TermId term);
  // Writes what is held, in key order, and holds nothing after.
  Result<void> finish(kvs::Transaction& tx);

 private:
  std::shared_ptr<const key::IndexKeyNames> names_;
  // (document, term) => value to write, or nothing to delete.
  std::map<std::pair<DocId, TermId>, std::optional<kvs::Val>> held_;
};

}  // namespace tolvane::idx
