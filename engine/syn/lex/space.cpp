#include "engine/syn/lex/space.h"

#include "engine/syn/lex/comment.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {

Outcome<Unit> space_or_comment(Input in) {
  auto r = comments_with_space(in);
  if (r.has_value()) return r;
  return space1(in);
}

// Equivalent to repeating space_or_comment, without building an error for every miss: skip white
// space, then take a comment if one starts here, until neither moves on.
Input optional_space_from(Input in) {
  for (;;) {
    in = space0(in);
    if (in.empty()) return in;
    const char c = in[0];
    if (c != '/' && c != '-' && c != '#') return in;
    auto r = comment(in);
    if (!r.has_value()) return in;
    in = r->rest;
  }
}

Outcome<Unit> spaced_word(Input in, std::string_view word) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  auto [rest, w] = PARSE(tag_no_case(at, word));
  (void)w;
  return success(rest);
}

Outcome<Unit> spaced_clause_word(Input in, std::string_view word) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  auto [rest, w] = PARSE(word_no_case(at, word));
  (void)w;
  return success(rest);
}

}  // namespace tolvane::syn
