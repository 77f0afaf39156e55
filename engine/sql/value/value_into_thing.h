// The record id that a value names in a given table: the one place that decides which values may
// serve as record ids (the id field of CREATE, INSERT and RELATE data, the data id of a statement
// target) and where a fresh random id is made. Pure apart from the random id; any thread.
#pragma once

#include "engine/err/result.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/thing.h"

namespace tolvane::sql {

// NONE: a fresh random 20-character id. An Int its number; a Float truncated toward zero (NaN 0,
// out of range the nearest limit). A non-empty text, a uuid (its hyphenated text), an array or
// an object: that id. A record id: unchanged when `retable` is off and its table is `table`,
// otherwise its id part under `table`. Anything else (a Decimal, an empty text, NULL, booleans,
// ...) is IdInvalid with the value's display text.
Result<Thing> value_into_thing_for_table(Value value, const Table& table, bool retable);

}  // namespace tolvane::sql
