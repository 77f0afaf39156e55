// The top-level fields the pipeline itself owns on a record: "id", and on an edge record written
// by RELATE the marker "__" (true) with its two ends "in" and "out". Built once, shared, read-only.
#pragma once

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/thing.h"

namespace tolvane::doc {

const sql::Idiom& edge_marker_path();  // "__"
const sql::Idiom& edge_in_path();      // "in"
const sql::Idiom& edge_out_path();     // "out"

// Whether `record` is an object whose "id" is `rid` already, so putting the id again changes
// nothing. Only an id of a number or a text is taken as proven the same: any other is put again.
bool holds_own_id(const sql::Value& record, const sql::Thing& rid);

}  // namespace tolvane::doc
