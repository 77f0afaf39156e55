// In-memory path edits of patch application and merging: read, remove and write at a path, and
// the leaf paths of a value. Nothing is evaluated and nothing fails.
//
//   pick_at  the value at a path, NONE where it is missing; through an array, a field (or any
//            part but an index, first, last or all) is read from every element;
//   cut_at   removes what a path names;
//   put_at   writes at a path, turning NONE and NULL on the way into objects; never grows arrays;
//   leaf_paths  every path that ends at a value that is not a non-empty object (arrays are
//            leaves), in ascending key order.
// An Index step on an array takes its number as an unsigned position; on an object it names the
// key written as the number's text.
//
// All of them walk with lists of pending places instead of recursion, so paths and values of any
// length and depth are fine. Pure functions; any thread may call them.
#pragma once

#include <span>
#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql::patch_edit {

Value pick_at(const Value& value, std::span<const Part> path);
void cut_at(Value& value, std::span<const Part> path);
void put_at(Value& value, std::span<const Part> path, Value what);
std::vector<Idiom> leaf_paths(const Value& value);

}  // namespace tolvane::sql::patch_edit
