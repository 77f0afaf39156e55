/*
 * Two helpers serve the three bracket pairs: opener matches its character and then skips space,
 * closer skips space and then matches, so the content between them needs no space handling at its
 * edges. Both also return the input at the delimiter itself.
 */
#include "engine/syn/lex/delimiter.h"

#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

Outcome<Input> opener(Input in, char c) {
  if (!in.starts_with(c)) return plain(in);
  return success(optional_space(in.substr(1)), in);
}

Outcome<Input> closer(Input in, char c) {
  const Input at = optional_space(in);
  if (!at.starts_with(c)) return plain(at);
  return success(at.substr(1), at);
}

}  // namespace

Outcome<Input> open_paren(Input in) { return opener(in, '('); }
Outcome<Input> open_brace(Input in) { return opener(in, '{'); }
Outcome<Input> open_bracket(Input in) { return opener(in, '['); }
Outcome<Input> close_paren(Input in) { return closer(in, ')'); }
Outcome<Input> close_brace(Input in) { return closer(in, '}'); }
Outcome<Input> close_bracket(Input in) { return closer(in, ']'); }

}  // namespace tolvane::syn
