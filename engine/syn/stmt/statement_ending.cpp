/*
 * Decides whether a statement may end at the input, trying the caller's three words before the
 * punctuation; the look-ahead variant wraps the consuming one.
 */
#include "engine/syn/stmt/statement_ending.h"

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {

Outcome<Unit> statement_ending_punctuation(Input in) {
  const Input at = optional_space(in);
  if (at.empty()) return success(at);
  switch (at[0]) {
    case ';':
    case ',':
    case '}':
    case ')':
    case ']':
      // Only the one character is taken: "; x" leaves " x".
      return success(at.substr(1));
    default:
      return plain(at);
  }
}

Outcome<Unit> statement_ending(Input in, std::string_view a, std::string_view b, std::string_view c) {
  return alt(
      in, [a](Input i) { return spaced_word(i, a); }, [b](Input i) { return spaced_word(i, b); },
      [c](Input i) { return spaced_word(i, c); }, statement_ending_punctuation);
}

Outcome<Unit> statement_ending_ahead(Input in) {
  return look_ahead(in, [](Input i) { return statement_ending(i, "THEN", "ELSE", "END"); });
}

}  // namespace tolvane::syn
