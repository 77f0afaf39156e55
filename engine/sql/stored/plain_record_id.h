// Whether a record's stored bytes are plain data that names a given record id: the roads that
// answer a record's id without decoding it (a graph step's records, the ids a full-text match
// reads) take only records the decoder would give back as one plain object whose `id` is that
// record id, nested within the stored form's levels.
//
// A plain function over borrowed bytes; thread-compatible.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sql/value/thing.h"

namespace tolvane::sql::stored {

// Whether `bytes` are one plain object nesting within kStoredFormLevels whose `id` entry is
// `thing` (a number or text id): any other record, id kind or damaged byte answers false.
bool plain_record_naming(std::span<const std::uint8_t> bytes, const sql::Thing& thing);

}  // namespace tolvane::sql::stored
