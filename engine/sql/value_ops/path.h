// Path operations on values that never evaluate anything nor touch the store: reading, writing
// and removing along a path (a list of Part) structurally, the places a path reaches, and the two
// fixed SELECTs through which the evaluating path operations read records. The operations that
// evaluate along a path (a WHERE step, a record id followed) belong to evaluation, not here.
//
// The synchronous helpers never fail. Threads: every function works only on the values passed in.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct SelectStatement;

// The two fixed SELECTs through which paths read records: all fields of one target, and all
// fields of the edges from `from` in the graph step's direction, tables and condition.
SelectStatement record_select_statement(Value what);
SelectStatement edge_select_statement(const Thing& from, const Graph& step);

// ---- synchronous: structural only ----

// A copy of what `path` reaches, NONE where it leads nowhere.
Value value_pick(const Value& value, std::span<const Part> path);
// What value_pick answers, in place where `path` names one place (a concrete path always does):
// the value there or a NONE that lives for ever; null where the answer must be built (a fan-out
// over array elements), which value_pick builds.
const Value* value_place(const Value& value, std::span<const Part> path);
Value value_pick_all(const Value& value);    // value_pick with [*]
Value value_pick_first(const Value& value);  // value_pick with [0]-as-First
// Removes what `path` names.
void value_cut(Value& target, std::span<const Part> path);
// Writes `v` at `path`, creating objects through NONE and NULL.
void value_put(Value& target, std::span<const Part> path, Value v);
// Every concrete place `path` reaches with a copy of what is there; parts met at arrays are
// replaced by the element's position.
std::vector<std::pair<Idiom, Value>> value_walk(const Value& value, std::span<const Part> path);
// The "id" entry of an object (NONE when there is none or the value is no object).
Value value_rid(const Value& value);
// Stores a copy of `rid` under "id", making a NONE or NULL document an object first.
void value_put_record_id(Value& document, const Thing& rid);
// The concrete paths `path` reaches, each after `prefix`.
std::vector<Idiom> value_matching_paths(const Value& value, std::span<const Part> path);
std::vector<Idiom> value_matching_paths_under(const Value& value, std::span<const Part> path,
                                              Idiom prefix);
// Every path present in the value, depth first; objects in key order, arrays last element first.
// `include_objects` also lists the non-empty objects passed through, `include_arrays` descends
// into arrays (listing the array itself first) instead of treating them as leaves.
std::vector<Idiom> value_all_paths(const Value& value, bool include_objects, bool include_arrays,
                                   Idiom prefix);
// An array with its element arrays spliced in (one level); any other value unchanged.
Value value_flatten(Value value);

}  // namespace tolvane::sql
