// White space between tokens: the four grammar white-space characters and comments (comment.h).
// Literal rules skip nothing; statement and expression rules call these between tokens.
#pragma once

#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// One stretch of white space and comments (comments_with_space, else space1); none: recoverable
// Plain at the input.
Outcome<Unit> space_or_comment(Input in);
// Zero or more stretches; never fails, so it returns the rest directly.
Input optional_space_from(Input in);
inline Input optional_space(Input in) {
  // Most tokens are followed by neither white space nor a comment: decided here, without a call.
  if (in.empty()) return in;
  const char c = in[0];
  if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '/' && c != '-' && c != '#') return in;
  return optional_space_from(in);
}
// One or more stretches; none: recoverable Plain at the input.
inline Outcome<Unit> required_space(Input in) {
  const Input rest = optional_space(in);
  if (rest.size() == in.size()) return plain(in);
  return success(rest);
}
// Required white space, then `word` without regard to letter case (tag_no_case); either missing:
// recoverable Plain where it is missing.
Outcome<Unit> spaced_word(Input in, std::string_view word);
// The same for a clause keyword, which matches a whole word only (word_no_case).
Outcome<Unit> spaced_clause_word(Input in, std::string_view word);

}  // namespace tolvane::syn
