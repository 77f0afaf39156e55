/*
 * Turns an id state into its stored bytes and back, and hands ids out from it. Reading goes
 * through one decoder that is run once per tree layout until an attempt succeeds, while writing
 * has a single form. Allocation and freeing change only the state in memory, so a change lasts
 * only if the caller stores the result of to_val afterwards.
 */
#include "engine/idx/docids/state.h"

#include <string_view>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/varint.h"

namespace tolvane::idx::docids {

namespace {

using sql::stored::RevisionResult;
using sql::stored::StoredReader;

constexpr std::string_view id_state_layout_name(BStateLayout layout) {
  switch (layout) {
    case BStateLayout::Current: return "State";
    case BStateLayout::V1Skip: return "State1skip";
    case BStateLayout::V1: return "State1";
  }
  return "State";
}

RevisionResult<std::uint64_t> id_state_varint(StoredReader& in) {
  auto read = sql::stored::varint_read(in);
  if (!read) return std::unexpected(sql::stored::revision_deserialize_error(std::move(read).error()));
  return *read;
}

// The layout affects only the tree part and the name in the error; the revision must be 1 in all
// three. No field carries a length, so each must be read in full to find where the next begins.
RevisionResult<State> id_state_decode(StoredReader& in, BStateLayout layout) {
  auto wide = id_state_varint(in);
  if (!wide) return std::unexpected(std::move(wide).error());
  auto revision = sql::stored::narrow_u16(*wide);
  if (!revision) return std::unexpected(sql::stored::revision_deserialize_error(std::move(revision).error()));
  if (*revision != 1) return std::unexpected(sql::stored::unknown_variant_error(id_state_layout_name(layout), *revision));
  State state;
  auto btree = BState::decode_from(in, layout);
  if (!btree) return std::unexpected(std::move(btree).error());
  state.btree = *btree;
  auto tag = in.byte();
  if (!tag) return std::unexpected(sql::stored::revision_deserialize_error(std::move(tag).error()));
  if (*tag > 1) return std::unexpected(sql::stored::invalid_option_error(*tag));
  if (*tag == 1) {
    auto set = DocIdBitmap::read_portable(in);
    if (!set) {
      return std::unexpected(err::RevisionError::deserialize(set.error().to_string()));
    }
    state.available_ids = std::move(*set);
  }
  auto next = id_state_varint(in);
  if (!next) return std::unexpected(std::move(next).error());
  state.next_id = *next;
  return state;
}

}  // namespace

Result<State> State::fresh(std::uint32_t minimum_degree) {
  State state;
  state.btree = TRY(BState::fresh(minimum_degree));
  return state;
}

Result<State> State::try_from_val(kvs::ValRef val) {
  std::optional<err::RevisionError> first;
  for (const BStateLayout layout : {BStateLayout::Current, BStateLayout::V1Skip, BStateLayout::V1}) {
    // Each attempt needs a new reader from the first byte, since a failed one has already consumed
    // part of the value.
    StoredReader in{val};
    auto state = id_state_decode(in, layout);
    if (state) return std::move(*state);
    if (!first) first = std::move(state).error();
  }
  return fail(sql::stored::to_engine_error(std::move(*first)));
}

// The tree part is encoded as it stands here, so an owner that keeps its tree elsewhere must copy
// it back first.
kvs::Val State::to_val() const {
  kvs::Val out;
  sql::stored::varint_write(1, out);
  btree.encode_into(out);
  if (available_ids) {
    out.push_back(1);
    available_ids->encode_into(out);
  } else {
    out.push_back(0);
  }
  sql::stored::varint_write(next_id, out);
  return out;
}

// With 3 and 7 freed and next_id 9, successive calls give 3, 7 and 9, leaving next_id at 10.
std::uint64_t State::allocate_id() {
  if (available_ids) {
    if (auto smallest = available_ids->min()) {
      available_ids->remove(*smallest);
      // Dropping the emptied set keeps to_val from writing tag 1 before an empty bitmap.
      if (available_ids->is_empty()) available_ids.reset();
      return *smallest;
    }
    available_ids.reset();
  }
  return next_id++;
}

// The id must have been handed out before: freeing 9 while next_id is 9 would give 9 out twice.
void State::free_id(std::uint64_t id) {
  if (!available_ids) available_ids.emplace();
  available_ids->insert(id);
}

}  // namespace tolvane::idx::docids
