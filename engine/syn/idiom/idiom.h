// The whole-idiom forms. Parts are read by idiom_part.h, graph steps by graph_step.h.
//
//   idiom                    a first part or a graph step, then any parts (field lists, SET
//                            left sides, aliases, the idiom parse entry); errors name what the
//                            caller expects, "a idiom" everywhere
//   idiom_without_start      a path as a value that is more than a bare name: «a.b», «->likes»
//   idiom_value              a path as a value from a plain name on: «person»
//   idiom_from_value_start   a value already read (a parameter, a record id, a call ...) continued
//                            by parts into a path that starts from it: «$p.name», «fn::f()[0]»
//
// The keyword constants the value rules try before a path are value_alternatives.h's
// constant_keyword_value.
#pragma once

#include <string_view>

#include "engine/sql/value/value.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Idiom> idiom(Input in, std::string_view expected);   (grammar.h)

// A graph step and any parts, else a first part followed by at least one part; a bare name is a
// recoverable miss.
Outcome<sql::Value> idiom_without_start(Input in);
// A first part and any parts.
Outcome<sql::Value> idiom_value(Input in);
// Whether a value of this kind may be continued into a path.
bool can_lead_idiom(const sql::Value& value);
// `value` (read just before `in`) continued by one or more parts into an Idiom whose first part is
// Start(value); the value unchanged when it cannot lead a path or no part follows. A failure
// inside the parts is returned.
Outcome<sql::Value> idiom_from_value_start(sql::Value value, Input in);

}  // namespace tolvane::syn
