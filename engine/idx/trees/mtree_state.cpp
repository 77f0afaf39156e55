/*
 * Turns the state record of an M-tree into bytes and back, and makes the state of an empty tree.
 * Reading goes from try_from_val to mstate_decode, which takes the fields off one reader, so its
 * reads must keep the order in which try_to_val writes. The first failed read ends the decode, and
 * try_from_val turns its error into an engine error. Only revision 2 is written, so a revision 1
 * record is upgraded when it is next stored.
 */
#include "engine/idx/trees/mtree_state.h"

#include <utility>

#include "engine/err/engine_error.h"
#include "engine/sql/stored/revision_read.h"

namespace tolvane::idx {

namespace {

using sql::stored::RevisionResult;
using sql::stored::StoredReader;
using sql::stored::revision_field;
using sql::stored::revision_varint;

// Reads the whole integer before narrowing it, so 70000 is an error and does not wrap to 4464.
RevisionResult<std::uint16_t> mstate_u16(StoredReader& in) {
  auto wide = revision_varint(in);
  if (!wide) return std::unexpected(std::move(wide).error());
  return revision_field(sql::stored::narrow_u16(*wide));
}

RevisionResult<MState> mstate_decode(StoredReader& in) {
  auto revision = mstate_u16(in);
  if (!revision) return std::unexpected(std::move(revision).error());
  if (*revision != 1 && *revision != 2) return std::unexpected(sql::stored::unknown_variant_error("MState", *revision));
  MState state;
  auto capacity = mstate_u16(in);
  if (!capacity) return std::unexpected(std::move(capacity).error());
  state.capacity = *capacity;
  auto root = sql::stored::revision_optional_varint(in);
  if (!root) return std::unexpected(std::move(root).error());
  state.root = *root;
  auto next = revision_varint(in);
  if (!next) return std::unexpected(std::move(next).error());
  state.next_node_id = *next;
  if (*revision == 2) {
    auto generation = revision_varint(in);
    if (!generation) return std::unexpected(std::move(generation).error());
    state.generation = *generation;
  }
  return state;
}

}  // namespace

Result<MState> MState::fresh(std::uint16_t capacity) {
  if (capacity < 2) return fail(err::Internal{"Capacity should be >= 2"});
  return MState{capacity, std::nullopt, 0, 0};
}

Result<MState> MState::try_from_val(kvs::ValRef val) {
  StoredReader in{val};
  auto state = mstate_decode(in);
  if (!state) return fail(sql::stored::to_engine_error(std::move(state).error()));
  return std::move(*state);
}

Result<kvs::Val> MState::try_to_val() const {
  kvs::Val out;
  sql::stored::varint_write(2, out);
  sql::stored::varint_write(capacity, out);
  // Tests for presence, not for a nonzero id: node 0 can be the root and is written as 01 00.
  if (root) {
    out.push_back(1);
    sql::stored::varint_write(*root, out);
  } else {
    out.push_back(0);
  }
  sql::stored::varint_write(next_node_id, out);
  sql::stored::varint_write(generation, out);
  return out;
}

}  // namespace tolvane::idx
