/*
 * Decides whether a literal may end at the input. Each of the four ending rules first asks
 * decided_at_first_byte, which settles the simple cases from one byte, and otherwise runs alt over
 * its full list. The drop overloads bring outcomes of different value types down to Unit, so that
 * one alt can hold them all. The closers of a rule have to agree with its list: a character that
 * the list does not accept would change the result if it were added to the closers.
 */
#include "engine/syn/lex/literal_ending.h"

#include <optional>
#include <string_view>

#include "engine/sql/ast/operator.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/character.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/comment.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

// Keeps the rest or the error and gives up only the value.
Outcome<Unit> drop(Outcome<std::string_view> r) {
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest);
}
Outcome<Unit> drop(Outcome<char32_t> r) {
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest);
}
Outcome<Unit> drop(Outcome<sql::Operator> r) {
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest);
}

Outcome<Unit> operator_ahead(Input in) { return drop(binary_operator(in)); }
Outcome<Unit> assignment_ahead(Input in) { return drop(assign_operator(in)); }

template <char32_t C>
Outcome<Unit> char_ahead(Input in) {
  return drop(expect_char(in, C));
}

Outcome<Unit> range_dots(Input in) { return drop(tag(in, "..")); }

// What an ending decides on its first byte: the end of the text, white space (the first
// alternative), or one of `closers`, characters that begin no operator, assignment or comment, so
// that every alternative before their own misses. Anything else is left to the full rule.
std::optional<Outcome<Unit>> decided_at_first_byte(Input in, std::string_view closers) {
  if (in.empty()) return success(in);
  // One space is known to be there, so space0 reads what space1, the first alternative of each
  // list, would read.
  if (is_grammar_space(in[0])) return success(space0(in));
  if (closers.find(in[0]) != std::string_view::npos) return success(in.substr(1));
  return std::nullopt;
}

}  // namespace

Outcome<Unit> end_of_text(Input in) {
  if (!in.empty()) return plain(in);
  return success(in);
}

Outcome<Unit> dot_before_name(Input in) {
  auto [after_dot, dot] = PARSE(expect_char(in, U'.'));
  (void)dot;
  const Input at = optional_space(after_dot);
  if (at.empty()) return plain(at);
  const DecodedChar c = decode_char(at);
  // The underscore is an identifier character but does not count as a start here, so "._x" is
  // refused while ".5" passes. Beyond ASCII a letter such as é passes and the euro sign does not.
  const bool name_start = c.cp < 0x80 ? (is_ident_char(at[0]) && at[0] != '_') || at[0] == '$' || at[0] == '*'
                                      : is_unicode_alphanumeric(c.cp);
  if (!name_start) return plain(at);
  return success(at);
}

Outcome<Unit> keyword_ending(Input in) {
  if (auto early = decided_at_first_byte(in, ")]};,")) return std::move(*early);
  return alt(in, space1, operator_ahead, comments_with_space, char_ahead<U')'>, char_ahead<U']'>, char_ahead<U'}'>,
             char_ahead<U';'>, char_ahead<U','>, end_of_text);
}

Outcome<Unit> duration_ending(Input in) {
  if (auto early = decided_at_first_byte(in, ")]};,.")) return std::move(*early);
  return alt(in, space1, operator_ahead, assignment_ahead, comments_with_space, char_ahead<U')'>,
             char_ahead<U']'>, char_ahead<U'}'>, char_ahead<U';'>, char_ahead<U','>, char_ahead<U'.'>, end_of_text);
}

Outcome<Unit> ident_ending(Input in) {
  if (auto early = decided_at_first_byte(in, ")]};,.[")) return std::move(*early);
  // The ellipsis is in this list but not among the closers, because it takes several bytes in
  // UTF-8 and the shortcut compares only one.
  return alt(in, space1, operator_ahead, assignment_ahead, comments_with_space, char_ahead<U')'>,
             char_ahead<U']'>, char_ahead<U'}'>, char_ahead<U';'>, char_ahead<U','>, char_ahead<U'.'>,
             char_ahead<U'\u2026'>, char_ahead<U'['>, end_of_text);
}

Outcome<Unit> number_ending(Input in) {
  // The dot is not among these closers, because one byte cannot decide it: ".5" and "..5" end a
  // number, while "." and ".)" do not.
  if (auto early = decided_at_first_byte(in, ")]}\"';,[")) return std::move(*early);
  return alt(in, space1, operator_ahead, assignment_ahead, comments_with_space, char_ahead<U')'>,
             char_ahead<U']'>, char_ahead<U'}'>, char_ahead<U'"'>, char_ahead<U'\''>, char_ahead<U';'>,
             char_ahead<U','>, char_ahead<U'['>, range_dots, dot_before_name, end_of_text);
}

}  // namespace tolvane::syn
