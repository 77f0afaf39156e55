// BState: the small state of one index B-tree (minimum degree, root, next node id, generation)
// that its owner keeps inside its own state record, and that record's stored form.
//
// Stored form (varints of the stored-record codec):
//   BState      := rev:varint(2) degree:varint root next_node_id:varint generation:varint
//   root        := 0 | 1 id:varint
// Read also: BState revision 1 (no generation) and the older layouts BState1 (revision 1, no
// generation) and BState1skip (the same and one bool byte that is dropped); all read as
// generation 0. try_from_val tries BState, BState1skip, BState1 in turn and reports the first
// attempt's failure as Revision. Bytes after the state are ignored. A plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/key/kv.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::idx {

enum class BStateLayout : std::uint8_t { Current, V1Skip, V1 };

struct BState {
  std::uint32_t minimum_degree = 2;
  std::optional<NodeId> root;
  NodeId next_node_id = 0;
  std::uint64_t generation = 0;

  // The state of a new, empty tree. A degree below 2 is Internal "Minimum degree should be >= 2".
  static Result<BState> fresh(std::uint32_t minimum_degree);

  static Result<BState> try_from_val(kvs::ValRef val);
  Result<kvs::Val> try_to_val() const;

  // The record inside an owner's record: one layout read from the cursor, or the current one
  // appended.
  static sql::stored::RevisionResult<BState> decode_from(sql::stored::StoredReader& in, BStateLayout layout);
  void encode_into(sql::stored::StoredBytes& out) const;

  friend bool operator==(const BState&, const BState&) = default;
};

}  // namespace tolvane::idx
