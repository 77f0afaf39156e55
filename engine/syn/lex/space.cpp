#include "engine/syn/lex/space.h"

#include "engine/syn/lex/comment.h"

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

}  // namespace tolvane::syn
