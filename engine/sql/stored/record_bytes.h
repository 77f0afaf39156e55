// The stored bytes of a record id and of a document, as the indexes and the store step use them.
//
//   thing_key_bytes(t)          := 01 tb:text id            (person:1 is 01 06 "person" 01 00 02)
//   thing_from_key_bytes(b)     reads such bytes back into the record id
//   document_to_stored_bytes(v) := the stored form of the document's current value
//   live_statement_from_stored_bytes(b) reads a LIVE statement back from its stored form
//
// Equal inputs give equal bytes, so they serve as map keys; unlike key bytes they do not sort like
// record ids. Writing fails only for a value nested deeper than the codec allows, reported as
// EngineError Revision. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql::stored {

Result<std::vector<std::uint8_t>> thing_key_bytes(const Thing& thing);
// Damaged bytes, or bytes left after the record id, are EngineError Revision.
Result<Thing> thing_from_key_bytes(std::span<const std::uint8_t> bytes);
// `current` is the document's current value, whether the document holds it or borrows it.
Result<std::vector<std::uint8_t>> document_to_stored_bytes(const Value& current);
// A live query's registration as stored under its table: the LIVE statement's stored form. Damaged
// bytes are EngineError Revision.
Result<LiveStatement> live_statement_from_stored_bytes(std::span<const std::uint8_t> bytes);

}  // namespace tolvane::sql::stored
