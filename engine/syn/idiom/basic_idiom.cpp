/*
 * Reads a plain field path as a first part followed by dot and bracket parts, all within one
 * nesting level. Refusals pass through probes that look at what stands there and attach a matching
 * explanation. Whether an error is recoverable decides what happens next: a recoverable one ends
 * the path before the refused part, a failure ends the parse. clause_basic_idiom turns an
 * explained bracket refusal from the first kind into the second.
 */
#include "engine/syn/idiom/basic_idiom.h"

#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/idiom_part.h"
#include "engine/syn/lex/delimiter.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kBasicIdiom = "a basic idiom";
constexpr std::string_view kBasicSelector = "$, * or a number";

Outcome<sql::Part> basic_bracket_content(Input in) {
  if (in.starts_with('*')) return success(in.substr(1), sql::Part(sql::Part::All{}));
  // Takes only the one character, so "$x" yields Last here and it is the closing bracket that then
  // refuses "x".
  if (in.starts_with('$')) return success(in.substr(1), sql::Part(sql::Part::Last{}));
  auto [rest, n] = PARSE(part_number(in));
  return success(rest, sql::Part(sql::Part::Index{std::move(n)}));
}

Outcome<sql::Part> basic_dot_part(Input in) {
  if (!in.starts_with('.')) return plain(in);
  // After the dot a part must follow: without cut, many0 would end the path before the dot and
  // drop the error.
  return cut(with_explanation(dot_part(in.substr(1)), flatten_ahead, kNoFlattenBasic));
}

// A value the brackets of a basic idiom cannot hold: a name, text or parameter (as in an ordinary
// idiom's brackets) or any other expression, as the probe of a refused bracket.
Outcome<Unit> computed_value_ahead(Input in) {
  if (bracket_value(in).has_value()) return success(in);
  auto [rest, value] = PARSE(binary_expression(in));
  (void)value;
  return success(rest);
}

// A where selector with its expression, as the probe of a refused bracket.
Outcome<Unit> where_selector_ahead(Input in) {
  auto [after_intro, intro] = PARSE(filter_introducer(in));
  (void)intro;
  auto [rest, value] = PARSE(binary_expression(after_intro));
  (void)value;
  return success(rest);
}

Outcome<sql::Idiom> basic_body(Input in) {
  // Only the head is probed for a graph step: "->a" is refused with the explanation, while "a->b"
  // ends after "a" and leaves "->b".
  auto [after_head, head] = PARSE(with_explanation(first_part(in), graph_ahead, kNoGraphsBasic));
  auto [rest, more] = PARSE(many0(after_head, basic_idiom_part));
  std::vector<sql::Part> all;
  all.reserve(more.size() + 1);
  all.push_back(std::move(head));
  for (sql::Part& p : more) all.push_back(std::move(p));
  return success(rest, sql::Idiom(std::move(all)));
}

}  // namespace

Outcome<sql::Idiom> basic_idiom(Input in) {
  // The depth check wraps the naming, so a depth error is raised before any input is read and
  // keeps its own message.
  return with_depth(in, [](Input i) { return expect_as(kBasicIdiom, basic_body(i)); });
}

Outcome<sql::Part> basic_idiom_part(Input in) { return alt(in, basic_dot_part, basic_bracket_part); }

Outcome<sql::Part> basic_selector_close(Input in) {
  auto [after_content, part] = PARSE(basic_bracket_content(in));
  auto [rest, at] = PARSE(close_bracket(after_content));
  (void)at;
  return success_assigned(rest, std::move(part));
}

Outcome<sql::Part> basic_bracket_part(Input in) {
  auto [after_open, opened] = PARSE(open_bracket(in));
  (void)opened;
  // Covers the closing bracket too, so "[0" without its "]" also reports the selector name.
  auto r = expect_as(kBasicSelector, basic_selector_close(after_open));
  // The condition first: "WHERE x = 1" would also read as a computed value (WHERE as a name).
  r = with_explanation(std::move(r), where_selector_ahead, kNoWhereBasic);
  return with_explanation(std::move(r), computed_value_ahead, kNoComputedBasic);
}

Outcome<sql::Idiom> clause_basic_idiom(Input in) {
  auto [rest, path] = PARSE(basic_idiom(in));
  // basic_idiom has already tried this bracket and dropped its error, so the bracket is read again
  // to get the error back.
  if (!rest.starts_with('[')) return success(rest, std::move(path));
  auto bracket = basic_bracket_part(rest);
  if (!bracket.has_value()) {
    const ParseErrorKind kind = bracket.error().error.kind();
    // These two kinds carry an explanation. Other refusals, as in "a[-]", fall through and leave
    // the bracket unread.
    if (kind == ParseErrorKind::Hint || kind == ParseErrorKind::ExpectationHint) {
      Fault refused = std::move(bracket).error();
      refused.severity = Severity::Failure;
      return pass(std::move(refused));
    }
  }
  return success(rest, std::move(path));
}

}  // namespace tolvane::syn
