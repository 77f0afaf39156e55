// string::similarity:: and string::distance::. fuzzy and smithwaterman are one scorer, the fuzzy
// matcher that the "~" operators share; a pattern that does not match scores 0. jaro, hamming and
// levenshtein exist by name only.
#include <string>
#include <string_view>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/util/fuzzy_match.h"

namespace tolvane::fnc {

Result<sql::Value> string_similarity_fuzzy(std::string_view name, Args args) {
  auto [text, pattern] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  return sql::Value(sql::Number(util::fuzzy_match(text, pattern).value_or(0)));
}

// Built by name only: the arguments are checked, then the call is refused.
Result<sql::Value> string_not_yet_measured(std::string_view name, Args args) {
  TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  return fail(err::FeatureNotYetImplemented{std::string(name) + "() function"});
}

}  // namespace tolvane::fnc
