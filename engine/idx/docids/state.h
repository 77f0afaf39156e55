// State: the stored state of an id-handing structure (the document ids of an index, the term
// dictionary of a full-text index): its B-tree's BState, the ids freed for reuse and the next id
// never handed out; and allocate_id, which reuses the smallest freed id before any new one.
//
// Stored form (varints of the stored-record codec):
//   State := rev:varint(1) BState free next_id:varint
//   free  := 0 | 1 portable-64-bit-roaring        (no length; never present and empty)
// Read also State1skip and State1, the same with the older BState layouts inside; try_from_val
// tries State, State1skip, State1 and reports the first attempt's failure as Revision. Bytes
// after next_id are ignored. A plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/trees/bstate.h"
#include "engine/idx/trees/doc_id_bitmap.h"
#include "engine/key/kv.h"

namespace tolvane::idx::docids {

struct State {
  BState btree;
  std::optional<DocIdBitmap> available_ids;
  std::uint64_t next_id = 0;

  // A fresh state whose tree has `minimum_degree` (below 2: Internal "Minimum degree should be >= 2").
  static Result<State> fresh(std::uint32_t minimum_degree);

  static Result<State> try_from_val(kvs::ValRef val);
  kvs::Val to_val() const;

  // The smallest freed id (the set goes absent once emptied), else next_id, which then grows.
  std::uint64_t allocate_id();
  // Marks `id` free for reuse.
  void free_id(std::uint64_t id);

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace tolvane::idx::docids
