/*
 * Turns the index counters into stored bytes and back. The encoder writes revision, total and
 * count in the order the decoder reads them, so both must change together. Decoding stops at the
 * first failure, so a partly read state never gets out.
 */
#include "engine/idx/ft/full_text_state.h"

#include <utility>

#include "engine/err/engine_error.h"
#include "engine/sql/stored/revision_error.h"

namespace tolvane::idx {

namespace {

EngineError full_text_state_error(err::BinaryCodecError failure) {
  return sql::stored::to_engine_error(sql::stored::revision_deserialize_error(std::move(failure)));
}

}  // namespace

Result<FullTextState> FullTextState::decode(kvs::ValRef val) {
  sql::stored::StoredReader in{val};
  auto wide = sql::stored::varint_read(in);
  if (!wide) return fail(full_text_state_error(std::move(wide).error()));
  // A stored 65537 must fail here: cut down to 16 bits it would pass as revision 1.
  auto revision = sql::stored::narrow_u16(*wide);
  if (!revision) return fail(full_text_state_error(std::move(revision).error()));
  if (*revision != 1) return fail(sql::stored::to_engine_error(sql::stored::unknown_variant_error("State", *revision)));
  auto total = sql::stored::varint_read_u128(in);
  if (!total) return fail(full_text_state_error(std::move(total).error()));
  auto count = sql::stored::varint_read(in);
  if (!count) return fail(full_text_state_error(std::move(count).error()));
  return FullTextState{*total, *count};
}

kvs::Val FullTextState::encode() const {
  kvs::Val out;
  // Must stay equal to the one revision decode accepts.
  sql::stored::varint_write(1, out);
  sql::stored::varint128_write(total_doc_length, out);
  sql::stored::varint_write(doc_count, out);
  return out;
}

}  // namespace tolvane::idx
