/*
 * Each rule chains PARSE steps, every step reading from where the one before stopped, and a step
 * that misses ends the rule at once with that error.
 */
#include "engine/syn/stmt/spaced_clause.h"

#include <limits>

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {

Outcome<std::uint32_t> unsigned_integer_32(Input in) {
  auto [rest, v] = PARSE(unsigned_integer(in));
  // The miss stands at in, not rest, so 4294967296 is refused with none of its digits taken.
  if (v > std::numeric_limits<std::uint32_t>::max()) return plain(in);
  return success(rest, static_cast<std::uint32_t>(v));
}

Outcome<std::uint32_t> spaced_show_limit(Input in) {
  auto [after_space, space] = PARSE(required_space(in));
  (void)space;
  auto [after_word, word] = PARSE(tag_no_case(after_space, "LIMIT"));
  (void)word;
  auto [after_gap, gap] = PARSE(required_space(after_word));
  (void)gap;
  // cut turns a missing or too large number into a failure, so no caller can end the statement
  // before LIMIT instead.
  return cut(unsigned_integer_32(after_gap));
}

Outcome<std::string_view> spaced_keyword(Input in, std::string_view keyword) {
  auto [after_space, space] = PARSE(required_space(in));
  (void)space;
  return tag_no_case(after_space, keyword);
}

}  // namespace tolvane::syn
