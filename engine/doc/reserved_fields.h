// The top-level fields the pipeline itself owns on a record: "id", and on an edge record written
// by RELATE the marker "__" (true) with its two ends "in" and "out". Built once, shared, read-only.
#pragma once

#include "engine/sql/ast/idiom.h"

namespace tolvane::doc {

const sql::Idiom& edge_marker_path();  // "__"
const sql::Idiom& edge_in_path();      // "in"
const sql::Idiom& edge_out_path();     // "out"

}  // namespace tolvane::doc
