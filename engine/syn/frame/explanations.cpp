/*
 * Matches a fixed token at the very start of the input and drops the matched text, so a probe
 * yields only success or the tag's own error.
 */
#include "engine/syn/frame/explanations.h"

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {
namespace {

Outcome<Unit> exactly(Input in, std::string_view text) {
  auto [rest, matched] = PARSE(tag(in, text));
  (void)matched;
  return success(rest);
}

}  // namespace

Outcome<Unit> graph_ahead(Input in) {
  // The longest arrow is tried first: "<-" also matches the start of "<->" and would leave ">"
  // unread.
  return alt(
      in, [](Input i) { return exactly(i, "<->"); }, [](Input i) { return exactly(i, "<-"); },
      [](Input i) { return exactly(i, "->"); });
}

Outcome<Unit> flatten_ahead(Input in) { return exactly(in, ".."); }
Outcome<Unit> dollar_ahead(Input in) { return exactly(in, "$"); }

Outcome<Unit> scope_ahead(Input in) {
  auto [rest, word] = PARSE(tag_no_case(in, "SCOPE"));
  (void)word;
  return success(rest);
}

}  // namespace tolvane::syn
