// Where a value alternative may begin. Each gate is false only where its rule would miss
// recoverably at once, without reading further; a choice that passes over such a rule and still
// runs its last rule unconditionally (that one's miss is what is reported) gives the same outcome
// as trying every rule in turn, sooner.
#pragma once

#include <span>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

using ValueRule = Outcome<sql::Value> (*)(Input);
using ValueGate = bool (*)(Input);

struct GatedRule {
  ValueRule rule;
  ValueGate may_start;
};

// The first rule whose gate opens and that succeeds or fails; else the last rule's outcome (the
// last rule runs whatever its gate).
Outcome<sql::Value> first_that_may_start(Input in, std::span<const GatedRule> rules);

bool any_start(Input in);
bool chevron_start(Input in);   // future, cast
bool callable_start(Input in);  // fn::, function, ml::, a built-in name
bool datetime_start(Input in);
bool duration_start(Input in);
bool uuid_start(Input in);
bool number_start(Input in);
bool unary_start(Input in);    // white space and comments are skipped before the sign
bool brace_start(Input in);    // object, block
bool bracket_start(Input in);  // array
bool param_start(Input in);
bool regex_start(Input in);
bool mock_start(Input in);
bool strand_start(Input in);
bool table_colon_start(Input in);  // an identifier, a plain one followed by ":"
bool table_start(Input in);        // an identifier
bool edges_start(Input in);
bool range_start(Input in);
bool thing_start(Input in);

// Geometry and subquery enter a nesting level before they look at the input: where they are
// passed over, a level that cannot be entered is still the failure they would give.
Outcome<sql::Value> gated_geometry_value(Input in);
Outcome<sql::Value> gated_subquery_value(Input in);

}  // namespace tolvane::syn
