// The JSON and debug forms of the records inside definitions under their own names, for callers
// that hold one rather than a whole statement. They are the generic writers of value_json.h and
// debug.h:
//   Index      "Idx", "Uniq", {"Search": {...11 fields}}, {"MTree": {...8 fields, _distance too}}
//   Scoring    "Vs", {"Bm": {"k1": x, "b": y}} (floats widened; not finite -> null)
//   Distance   "Cosine" ..., {"Minkowski": <number>}
// Debug: the variant name, then its payload in parentheses (Minkowski(Int(3)), Search(...)).
// The JSON writer fails only on nesting too deep to write (a condition value may nest). Pure.
#pragma once

#include <string>

#include "engine/err/result.h"
#include "engine/sql/json/json.h"

namespace tolvane::sql {

struct DefineIndexStatement;
struct DefineAnalyzerStatement;
struct DefineEventStatement;
struct DefineParamStatement;
struct Index;
struct SearchParams;
struct MTreeParams;
struct Scoring;
struct Distance;
struct Distance1;
struct Filter;
struct Permission;
struct Permissions;

Result<Json> define_index_to_json(const DefineIndexStatement& d);
Result<Json> analyzer_definition_to_json(const DefineAnalyzerStatement& d);
Result<Json> event_definition_to_json(const DefineEventStatement& d);
Result<Json> param_definition_to_json(const DefineParamStatement& d);
Result<Json> index_kind_to_json(const Index& index);
Result<Json> search_params_to_json(const SearchParams& p);
Result<Json> mtree_params_to_json(const MTreeParams& p);
Result<Json> scoring_to_json(const Scoring& s);
Result<Json> distance_to_json(const Distance& d);
Result<Json> distance1_to_json(const Distance1& d);
Result<Json> filter_to_json(const Filter& f);
Result<Json> permission_to_json(const Permission& p);
Result<Json> permissions_to_json(const Permissions& p);

std::string index_kind_debug(const Index& index);
std::string distance_debug(const Distance& d);
std::string distance1_debug(const Distance1& d);

}  // namespace tolvane::sql
