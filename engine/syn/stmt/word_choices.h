// The named word choices of the grammar (choice.h): each an ordered table of words and the values
// they stand for, plus the few members that add spacing or a fallback rule. The callers attach
// their own expectation texts, cuts and defaults.
#pragma once

#include <cstdint>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// NAMESPACE, DATABASE, ROOT, NS, DB, KV (any case): Ns, Db, Root, Ns, Db, Root. Never Sc.
Outcome<sql::Base> base_keyword(Input in);
// The 13 signature algorithms in upper case only (EDDSA, ES256, ... RS512).
Outcome<sql::Algorithm> algorithm_name(Input in);
// BLANK, CAMEL, CLASS, PUNCT (any case).
Outcome<sql::Tokenizer> tokenizer_keyword(Input in);
// SELECT, CREATE, UPDATE, DELETE (any case): the action's position 0 to 3.
Outcome<int> permission_action_keyword(Input in);
// "->" true (outgoing), "<-" false.
Outcome<bool> relate_arrow(Input in);
// required_space and ASC (true) or DESC (false); nothing consumed on a miss.
Outcome<bool> order_direction(Input in);
// NONE, NULL, DIFF, AFTER, BEFORE (any case, whole words), else a field list as Output Fields.
Outcome<sql::Output> output_choice(Input in);
// DIFF (any case, a whole word): an empty field list without the VALUE flag; else a field list.
Outcome<sql::Fields> live_projection(Input in);

}  // namespace tolvane::syn
