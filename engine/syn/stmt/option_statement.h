// Two small pieces of statements: the OMIT clause of SELECT and the OPTION statement.
//
//   OMIT a, b.c          the paths (local idioms) to leave out of the projection; after "OMIT" and
//                        its space every miss ends the parse
//   OPTION x             flag true
//   OPTION x = false     flag as written (TRUE or FALSE, any case); "OPTION x = maybe" ends after x
//                        with the flag true and leaves " = maybe"
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Idioms> omit_clause(Input in);
Outcome<sql::OptionStatement> option_statement(Input in);

}  // namespace tolvane::syn
