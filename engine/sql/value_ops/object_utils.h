// Small shared operations on objects, projections, LIVE statements and uuid texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Fields;
struct Cond;
struct Fetchs;
struct LiveStatement;

// The record an object stands for: a copy of the value under "id" when it is a record id.
std::optional<Thing> object_id_entry(const Object& object);

// NonComputed at the first value (in key order, arrays and objects looked into) that still needs
// evaluating: anything but NONE, NULL, booleans, numbers, texts, durations, datetimes, uuids,
// geometries, bytes and record ids.
Result<void> object_validate_computed(const Object& object);
Result<void> array_validate_computed(const Array& array);

// Whether a projection holds the star.
bool fields_contain_all(const Fields& fields);

// A new LIVE statement: fresh random id and node, no archive, session or auth.
LiveStatement live_statement_build(Fields expr, Value what, std::optional<Cond> cond,
                                   std::optional<Fetchs> fetch);

// An empty list with room for `hint` values.
std::vector<Value> value_seq_begin(std::optional<std::size_t> hint);

// A uuid from its hyphenated (8-4-4-4-12) or plain 32-digit hexadecimal text, either letter case;
// Encode with the reason otherwise.
Result<Uuid> uuid_from_text(std::string_view text);

}  // namespace tolvane::sql
