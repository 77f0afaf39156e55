// The fixed-width stored form of the vectors of vector-index nodes, and the M-tree node bodies
// that list them, over the fixed-width framing of engine/sql/stored/fixed.h:
//
//   vector := variant:u32 count:u64 element*   F64 0 (8 bytes), F32 1 (4), I64 2 (8), I32 3 (4),
//                                              I16 4 (2); signed integers as two's complement
//   M-tree leaf body (node kind 1)     := count:u64 (vector parent_dist:f64 doc_ids:byte-string)*
//   M-tree internal body (node kind 2) := count:u64 (vector node:u64 parent_dist:f64 radius:f64)*
//
// A vector's element count comes from stored data and is read like any fixed-width list (it
// reserves at most 1 MiB before its elements arrive). Plain functions over a caller-owned buffer
// or cursor; thread-compatible.
#pragma once

#include <iterator>

#include "engine/idx/trees/vector.h"
#include "engine/sql/stored/fixed.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::idx {

void vector_fixed_write(const Vector& vector, sql::stored::StoredBytes& out);
sql::stored::CodecResult<Vector> vector_fixed_read(sql::stored::StoredReader& in);

// An M-tree node body from entries in vector order: pairs of a vector (or a handle to one) and a
// value that `write_value(value, out)` appends, returning a CodecResult<void>; the first failure
// ends the body (what was appended stays, for the caller to discard). The values are written with
// mtree_leaf_value_write or mtree_routing_value_write (fixed.h).
template <class Entries, class WriteValue>
sql::stored::CodecResult<void> mtree_node_body_write(const Entries& entries, sql::stored::StoredBytes& out,
                                                     WriteValue&& write_value) {
  sql::stored::fixed_count_write(std::size(entries), out);
  for (const auto& [vector, value] : entries) {
    if constexpr (requires { vector->elements; }) {
      vector_fixed_write(*vector, out);
    } else {
      vector_fixed_write(vector, out);
    }
    sql::stored::CodecResult<void> written = write_value(value, out);
    if (!written) return written;
  }
  return {};
}

}  // namespace tolvane::idx
