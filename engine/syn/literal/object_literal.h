// Objects in braces, as comma-separated members "key: value".
//
//   { a: 1, 'b c': 2, "d": 3, }    keys: word characters, or quoted without escapes (not empty)
//   { a: 1, a: 2 }                 a key given twice keeps the value written last
//
// Two grammars share the member key: the object literal of the query language, whose values are
// full expressions (a missing value or "}" after the first member ends the parse), and the JSON
// object of the JSON value grammar, whose values are JSON values and whose misses all stay
// recoverable (it also takes "{,}" as an empty object).
#pragma once

#include <string>
#include <utility>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// The rule that reads one member value (or one element of an array, one argument of a call).
using ValueRule = Outcome<sql::Value> (*)(Input);

// A member key without its quotes. A brace followed by a backtick name is no object: { `t`:1 }
// is a block holding the record id `t`:1.
Outcome<std::string> object_key(Input in);

// Outcome<sql::Object> object_literal(Input in);   (grammar.h): members read by binary_expression
// The object literal with member values read by `value`.
Outcome<sql::Object> object_literal_of(Input in, ValueRule value);
Outcome<std::pair<std::string, sql::Value>> object_entry(Input in, ValueRule value);

// The JSON object, member values read by json_value.
Outcome<sql::Object> json_object(Input in);
Outcome<sql::Object> json_object_of(Input in, ValueRule value);
Outcome<std::pair<std::string, sql::Value>> json_object_entry(Input in, ValueRule value);

}  // namespace tolvane::syn
