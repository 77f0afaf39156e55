/*
 * Turns the state of a B-tree (minimum degree, root id if any, next node id, generation) into
 * stored bytes and back. Decoding accepts revisions 1 and 2, depending on the layout asked for,
 * and stops at the first field that fails, handing its error up; encoding writes revision 2.
 * Fields are told apart by position alone, so both directions must keep the same order.
 */
#include "engine/idx/trees/bstate.h"

#include <string_view>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/sql/stored/revision_read.h"

namespace tolvane::idx {

namespace {

using sql::stored::RevisionResult;
using sql::stored::StoredReader;
using sql::stored::revision_field;
using sql::stored::revision_varint;

RevisionResult<std::uint32_t> bstate_u32(StoredReader& in) {
  auto wide = revision_varint(in);
  if (!wide) return std::unexpected(std::move(wide).error());
  return revision_field(sql::stored::narrow_u32(*wide));
}

constexpr std::string_view bstate_layout_name(BStateLayout layout) {
  switch (layout) {
    case BStateLayout::Current: return "BState";
    case BStateLayout::V1Skip: return "BState1skip";
    case BStateLayout::V1: return "BState1";
  }
  return "BState";
}

}  // namespace

// With minimum degree t, each B-tree node but the root keeps at least t - 1 keys, so a degree of 1
// would allow empty nodes. The new state has no root.
Result<BState> BState::fresh(std::uint32_t minimum_degree) {
  if (minimum_degree < 2) return fail(err::Internal{"Minimum degree should be >= 2"});
  return BState{minimum_degree, std::nullopt, 0, 0};
}

RevisionResult<BState> BState::decode_from(StoredReader& in, BStateLayout layout) {
  auto wide = revision_varint(in);
  if (!wide) return std::unexpected(std::move(wide).error());
  auto revision = revision_field(sql::stored::narrow_u16(*wide));
  if (!revision) return std::unexpected(std::move(revision).error());
  // Revision 2 is accepted under the Current layout alone; the older layouts take revision 1 and
  // report another number as an unknown variant under their own name.
  const bool known = *revision == 1 || (*revision == 2 && layout == BStateLayout::Current);
  if (!known) return std::unexpected(sql::stored::unknown_variant_error(bstate_layout_name(layout), *revision));
  BState state;
  auto degree = bstate_u32(in);
  if (!degree) return std::unexpected(std::move(degree).error());
  state.minimum_degree = *degree;
  auto root = sql::stored::revision_optional_varint(in);
  if (!root) return std::unexpected(std::move(root).error());
  state.root = *root;
  auto next = revision_varint(in);
  if (!next) return std::unexpected(std::move(next).error());
  state.next_node_id = *next;
  // Revision 1 stores no generation, so the field keeps the value a new BState starts with.
  if (*revision == 2) {
    auto generation = revision_varint(in);
    if (!generation) return std::unexpected(std::move(generation).error());
    state.generation = *generation;
  }
  // The flag is checked but not kept. It takes one byte, and only 0 and 1 encode a bool, so a 2 is
  // an error.
  if (layout == BStateLayout::V1Skip) {
    auto flag = revision_field(in.byte());
    if (!flag) return std::unexpected(std::move(flag).error());
    if (*flag > 1) {
      return std::unexpected(sql::stored::revision_deserialize_error(
          err::BinaryCodecError{err::BinaryCodecError::InvalidBoolEncoding{*flag}}));
    }
  }
  return state;
}

void BState::encode_into(sql::stored::StoredBytes& out) const {
  // This leading 2 is what makes decode_from expect a generation at the end.
  sql::stored::varint_write(2, out);
  sql::stored::varint_write(minimum_degree, out);
  if (root) {
    out.push_back(1);
    sql::stored::varint_write(*root, out);
  } else {
    out.push_back(0);
  }
  sql::stored::varint_write(next_node_id, out);
  sql::stored::varint_write(generation, out);
}

Result<BState> BState::try_from_val(kvs::ValRef val) {
  std::optional<err::RevisionError> first;
  for (const BStateLayout layout : {BStateLayout::Current, BStateLayout::V1Skip, BStateLayout::V1}) {
    // Each attempt starts again at the first byte, because a failed one has already consumed some.
    // If none succeeds, the error from the Current layout is the one reported.
    StoredReader in{val};
    auto state = decode_from(in, layout);
    if (state) return std::move(*state);
    if (!first) first = std::move(state).error();
  }
  return fail(sql::stored::to_engine_error(std::move(*first)));
}

Result<kvs::Val> BState::try_to_val() const {
  kvs::Val out;
  encode_into(out);
  return out;
}

}  // namespace tolvane::idx
