// Arrays in square brackets and the small rules around them: edge literals, bracketed path parts
// and the text of a record id's id part.
//
//   [1, 2, ]  [ ]                 an array; a comma before "]" is allowed; [1 2] ends the parse
//                                 with a missing-delimiter error naming the "["
//   person:oaken->knows           edges: a record id, a direction (<->, <-, ->) and the edge
//   person:oaken<-(knows, likes)  tables: "?" or a table name, or a list of them in parentheses
//   person:oaken<->?              ("?" is any table)
//   [*]  [0]                      a bracketed path part; a missing "]" ends the parse
//
// The JSON array of the JSON value grammar differs from the array literal: every miss is
// recoverable and "[,]" is an empty array.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/object_literal.h"

namespace tolvane::syn {

// Outcome<sql::Array> array_literal(Input in);   (grammar.h): elements read by binary_expression
Outcome<sql::Array> array_literal_of(Input in, ValueRule element);

// The JSON array, elements read by json_value.
Outcome<std::vector<sql::Value>> json_array(Input in);
Outcome<std::vector<sql::Value>> json_array_of(Input in, ValueRule element);

Outcome<sql::Edges> edges_literal(Input in);

// The rule that reads what stands inside the brackets of a path part.
using PartRule = Outcome<sql::Part> (*)(Input);
// "[" content "]" with bracket_content.
Outcome<sql::Part> bracket_part(Input in);
// "[" content "]" with local_bracket_content.
Outcome<sql::Part> bracketed_local_part(Input in);
Outcome<sql::Part> bracket_part_of(Input in, PartRule content);

// An optional "-" and a raw identifier: "-abc" stays "-abc".
Outcome<std::string> record_id_text(Input in);

}  // namespace tolvane::syn
