#include "engine/syn/stmt/statement_ending.h"

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

Outcome<Unit> spaced_keyword(Input in, std::string_view keyword) {
  auto [at, none] = PARSE(required_space(in));
  (void)none;
  auto [rest, word] = PARSE(tag_no_case(at, keyword));
  (void)word;
  return success(rest);
}

}  // namespace

Outcome<Unit> statement_ending_punctuation(Input in) {
  const Input at = optional_space(in);
  if (at.empty()) return success(at);
  switch (at[0]) {
    case ';':
    case ',':
    case '}':
    case ')':
    case ']':
      return success(at.substr(1));
    default:
      return plain(at);
  }
}

Outcome<Unit> statement_ending(Input in, std::string_view a, std::string_view b, std::string_view c) {
  return alt(
      in, [a](Input i) { return spaced_keyword(i, a); }, [b](Input i) { return spaced_keyword(i, b); },
      [c](Input i) { return spaced_keyword(i, c); }, statement_ending_punctuation);
}

Outcome<Unit> statement_ending_ahead(Input in) {
  return look_ahead(in, [](Input i) { return statement_ending(i, "THEN", "ELSE", "END"); });
}

}  // namespace tolvane::syn
