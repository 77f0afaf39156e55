// Calls written in expressions, tried in this order by callable_value:
//
//   fn::greet('a', 1)  fn::user::greet ()      a defined function ("fn::" exact lower case; space
//                                              before "(" allowed); committed after "fn::"
//   function($a) { return $a; }                an embedded script; committed after "function"
//   ml::classify<1.0.2>($x)                    a model: name, a three-number version, at least one
//                                              argument; committed after "ml::"
//   string::len('a')  math::PI                 a built-in (builtin_name.h), "(" directly after the
//                                              name; a constant takes no arguments; also
//                                              encoding::base64::decode("AAEC"), the text form
//                                              byte strings are written in, is that call
//
// Error texts: "function arguments" (a call's argument list), "a version", "model arguments".
#pragma once

#include <string>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Value> callable_value(Input in);
Outcome<sql::Value> custom_or_script_function(Input in);
Outcome<sql::Value> model_call(Input in);
Outcome<sql::Value> builtin_function_call(Input in);

// "<" then optional space; optional space then ">". A miss: a recoverable Plain where the
// character was sought.
Outcome<Input> open_chevron(Input in);
Outcome<Input> close_chevron(Input in);
// One or more runs of ASCII letters, digits and "_" joined by "::", as one text ("user::greet").
Outcome<std::string> name_path(Input in);

}  // namespace tolvane::syn
