// Identifiers in their three written forms, the names built from them, parameters and table lists.
// No rule here skips white space or comments before its first character.
//
//   person  Person_2  123abc        plain: ASCII letters, digits and "_" (a digit may lead)
//   `any text \` here`              backticks, with the escapes \\ \` \/ \b \f \n \r \t; `` is the empty name
//   ⟨any text⟩                      angle brackets U+27E8 / U+27E9, taken as written but for
//                                   \⟩, a closing bracket inside; ⟨⟩ is the empty name
//   $name                           a parameter; a "$" without a name ends the parse
//
// The text is always a new owned copy.
#pragma once

#include <optional>
#include <string>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/text_literal.h"

namespace tolvane::syn {

// Identifier text in any form; none: a recoverable Plain at the input.
Outcome<std::string> ident_raw(Input in);
// ident_raw with its errors naming "an identifier".
Outcome<sql::Ident> ident(Input in);
// ident_raw with its errors naming "a table name".
Outcome<sql::Table> table_name(Input in);
// "$" and an identifier (under cut).
Outcome<sql::Param> param(Input in);
// One or more table names separated by commas; a comma without a name after it is left.
Outcome<sql::Tables> table_list(Input in);

// The backtick form alone (the object literal's keys take it too).
Outcome<std::string> backtick_ident(Input in);
// The character after a backslash in a backtick-quoted identifier, looked up in `escapes`; no
// unicode escapes. No match: a recoverable Plain at the input.
Outcome<char32_t> ident_escape(Input in, const EscapeTable& escapes);
// ident_raw, or nothing (the input unchanged) where it misses; its failures pass.
Outcome<std::optional<std::string>> optional_ident(Input in);

}  // namespace tolvane::syn
