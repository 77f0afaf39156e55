/*
 * Reads square-bracket arrays, edges, bracketed path parts and id texts, each rule returning a
 * value with the unread rest or an error. A recoverable error lets alt or opt go on to something
 * else; a final one does not. The array, table group and path part rules keep the place of their
 * opening delimiter and turn a missing closer into a final error naming both places, while
 * json_array_of keeps none and misses recoverably. The rules ending in _of take the inner rule as
 * an argument, which the plain rules fix.
 */
#include "engine/syn/literal/array_literal.h"

#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/array.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/thing.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/graph_step.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/thing_literal.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace array_forms {

constexpr QuotedForm kSingle = single_quoted_form("r'");
constexpr QuotedForm kDouble = double_quoted_form("r\"");

// A record id written bare or in its prefixed quoted forms r'...' and r"...".
Outcome<sql::Thing> prefixed_record_id(Input in) {
  if (in.starts_with(kSingle.prefix)) return quoted_record_id(in, kSingle);
  if (in.starts_with(kDouble.prefix)) return quoted_record_id(in, kDouble);
  return record_id(in);
}

// An empty table list stands for any table, so "->?" and "->(?)" both give Tables without a name.
Outcome<sql::Tables> any_table(Input in) {
  if (!in.starts_with('?')) return plain(in);
  return success(in.substr(1), sql::Tables{});
}

Outcome<sql::Tables> one_table(Input in) {
  auto [rest, table] = PARSE(table_name(in));
  return success(rest, sql::Tables{{std::move(table)}});
}

Outcome<sql::Tables> table_group(Input in) {
  auto [after_open, opened] = PARSE(open_paren(in));
  auto [after_content, tables] = PARSE(alt(after_open, any_table, table_list));
  auto close = close_paren(after_content);
  if (!close.has_value()) return failure(ParseError::UnclosedDelimiter{opened, close.error().error.position()});
  return success(close->rest, std::move(tables));
}

}  // namespace array_forms
}  // namespace

Outcome<sql::Array> array_literal_of(Input in, ValueRule element) {
  auto [after_open, opened] = PARSE(open_bracket(in));
  sql::Array array;
  Input at = after_open;
  for (;;) {
    // Met at once for "[]", and after a comma on a later round: in "[1, 2, ]" the second comma_sep
    // also takes the space behind it, so the loop starts again at "]".
    if (at.starts_with(']')) return success(at.substr(1), std::move(array));
    auto [after_value, value] = PARSE(element(at));
    array.values.push_back(std::move(value));
    // comma_sep skips this space too, but its miss carries no rest to go on from. Keeping the
    // place lets the "]" of "[1 ]" be found and puts the error of "[1 2]" at the "2".
    const Input after_space = optional_space(after_value);
    if (auto sep = comma_sep(after_space); sep.has_value()) {
      at = sep->rest;
      continue;
    }
    if (after_space.starts_with(']')) return success(after_space.substr(1), std::move(array));
    return failure(ParseError::UnclosedDelimiter{opened, after_space});
  }
}

Outcome<sql::Array> array_literal(Input in) { return array_literal_of(in, binary_expression); }

Outcome<std::vector<sql::Value>> json_array_of(Input in, ValueRule element) {
  if (!in.starts_with('[')) return plain(in);
  Input at = optional_space(in.substr(1));
  // In "[,]" the element misses at the comma and opt turns that into no value; the comma is then
  // taken below as a trailing one, which leaves an empty list.
  auto values = PARSE(opt(at, [element](Input i) { return separated_list1(i, element, comma_sep); }));
  at = optional_space(values.rest);
  if (at.starts_with(',')) at = optional_space(at.substr(1));
  if (!at.starts_with(']')) return plain(at);
  std::vector<sql::Value> out;
  if (values.value) out = std::move(*values.value);
  return success(at.substr(1), std::move(out));
}

Outcome<std::vector<sql::Value>> json_array(Input in) { return json_array_of(in, json_value); }

Outcome<sql::Edges> edges_literal(Input in) {
  auto [after_from, from] = PARSE(expect_as("a thing", array_forms::prefixed_record_id(in)));
  auto [after_dir, dir] = PARSE(direction(after_from));
  auto [rest, what] = PARSE(alt(after_dir, array_forms::any_table, array_forms::one_table, array_forms::table_group));
  return success(rest, sql::Edges{dir, std::move(from), std::move(what)});
}

Outcome<sql::Part> bracket_part_of(Input in, PartRule content) {
  auto [after_open, opened] = PARSE(open_bracket(in));
  auto [after_content, part] = PARSE(content(after_open));
  auto close = close_bracket(after_content);
  if (!close.has_value()) return failure(ParseError::UnclosedDelimiter{opened, close.error().error.position()});
  return success_assigned(close->rest, std::move(part));
}

Outcome<sql::Part> bracket_part(Input in) { return bracket_part_of(in, bracket_content); }
Outcome<sql::Part> bracketed_local_part(Input in) { return bracket_part_of(in, local_bracket_content); }

Outcome<std::string> record_id_text(Input in) {
  const bool dash = in.starts_with('-');
  // The dash is cut off before ident_raw and put back in front of its text, so "-`a b`" gives "-a
  // b".
  auto [rest, text] = PARSE(ident_raw(dash ? in.substr(1) : in));
  return success(rest, dash ? "-" + text : std::move(text));
}

}  // namespace tolvane::syn
