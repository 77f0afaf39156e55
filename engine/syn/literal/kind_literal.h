// Type descriptors: the kind of a field, of a function argument or of a cast.
//
//   any  bool  null  bytes  datetime  decimal  duration  float  int  number  object  point
//   string  uuid                          the plain kinds
//   int | string                          either (two or more kinds)
//   option<int>                           option (no "any" and no option inside)
//   set  set<int>  set<int, 10>           set ("<" directly after "set")
//   array  array<int>  array <int, 10>    array (space allowed before "<")
//   record  record<a | b>  record(a, b)   record (table names)
//   geometry  geometry<point | line>  geometry(point, line)
//
// Every word is compared byte for byte (INT is not a kind) and as a whole word: "integer" is no
// kind, and the error points at its start. A whole descriptor holds one
// nesting level (depth.h), so kinds nested without end cannot exhaust the stack.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Kind> kind_descriptor(Input in);   (grammar.h)
// One or more kind_element joined by pipe_separator.
Outcome<sql::Kind> kind_either(Input in);
// One alternative of an either-list: a plain kind, geometry, record, array or set.
Outcome<sql::Kind> kind_element(Input in);
// What may stand between "option<" and ">".
Outcome<sql::Kind> option_inner_kind(Input in);
// The 13 plain kind words.
Outcome<sql::Kind> basic_kind_name(Input in);
Outcome<sql::Kind> set_kind(Input in);
Outcome<sql::Kind> array_kind(Input in);
Outcome<sql::Kind> record_kind(Input in);
Outcome<sql::Kind> geometry_kind(Input in);
// The names after "geometry": "(" names ")" directly, or after optional space "<" names ">".
Outcome<std::vector<std::string>> geometry_kind_list(Input in);
// One of feature, point, line, polygon, multipoint, multiline, multipolygon, collection.
Outcome<std::string> geometry_kind_name(Input in);
// optional_space, "|", optional_space; no "|": a recoverable Plain after the first space.
Outcome<Unit> pipe_separator(Input in);

}  // namespace tolvane::syn
