// The explanations the grammar attaches, with with_explanation (combinators.h), where it knows a
// common mistake, and the lexical probes that recognise those mistakes at the error's position.
// The probes that need an expression or a statement keyword live with those rules.
#pragma once

#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

inline constexpr std::string_view kNotInSubquery = "This statement is not allowed in a subquery";
inline constexpr std::string_view kNoExpressions = "expressions aren't allowed here.";
inline constexpr std::string_view kNoGraphsLocal = "graphs are not allowed in a local idioms.";
inline constexpr std::string_view kNoGraphsBasic = "graphs are not allowed in a basic idioms.";
inline constexpr std::string_view kNoComputedBasic = "basic idioms don't allow computed values";
inline constexpr std::string_view kNoWhereBasic = "basic idioms don't allow where selectors";
inline constexpr std::string_view kNoFlattenBasic = "flattening is not allowed with a basic idiom";
inline constexpr std::string_view kNoDollarLocal = "using `[$]` in a local idiom is not allowed";
inline constexpr std::string_view kNoScopes = "scopes are not allowed here";

// "<->", else "<-", else "->".
Outcome<Unit> graph_ahead(Input in);
// "..".
Outcome<Unit> flatten_ahead(Input in);
// "$".
Outcome<Unit> dollar_ahead(Input in);
// The keyword SCOPE, any letter case.
Outcome<Unit> scope_ahead(Input in);

}  // namespace tolvane::syn
