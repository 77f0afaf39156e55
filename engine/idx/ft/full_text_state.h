// FullTextState: the counters of one full-text index, the sum of its documents' lengths and their
// number, stored under the index's "!bs" key.
//
// Stored form (varints of the stored-record codec):
//   rev:varint(1) total_doc_length:varint128 doc_count:varint        (a new index: 01 00 00)
// Bytes after doc_count are ignored; a decoding failure is Revision.
#pragma once

#include <cstdint>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/stored/varint.h"

namespace tolvane::idx {

struct FullTextState {
  sql::stored::u128 total_doc_length = 0;
  std::uint64_t doc_count = 0;

  static Result<FullTextState> decode(kvs::ValRef val);
  kvs::Val encode() const;

  friend bool operator==(const FullTextState&, const FullTextState&) = default;
};

}  // namespace tolvane::idx
