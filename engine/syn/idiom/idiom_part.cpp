/*
 * Reads a path piece by piece and turns each piece into a sql::Part. A path starts with
 * first_part, and parts or idiom_parts then repeat part until no form matches. Small wrappers lift
 * numbers, texts, parameters and graph steps into the common Part type so that alt can choose
 * among them. A recoverable miss lets the next form try or ends the path before the unread text; a
 * failure, which cut makes out of a miss, ends the whole parse. The order of the alternatives
 * therefore decides what a text means.
 */
#include "engine/syn/idiom/idiom_part.h"

#include <limits>
#include <utility>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/strand.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/basic_idiom.h"
#include "engine/syn/idiom/graph_step.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/literal_ending.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/array_literal.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kFlattenDots = "...";
constexpr std::string_view kFlattenEllipsis = "\u2026";

// Names the alternative outright, so the value is stored as a computed key.
sql::Part value_part(sql::Value value) { return sql::Part(std::in_place_type<sql::Value>, std::move(value)); }

Outcome<sql::Part> all_part(Input in) {
  if (!in.starts_with('*')) return plain(in);
  return success(in.substr(1), sql::Part(sql::Part::All{}));
}

// "$" directly before the closing bracket; "$name" is a parameter, not the last element.
Outcome<sql::Part> last_part(Input in) {
  if (!in.starts_with('$')) return plain(in);
  // For "$x]" this look-ahead misses, and bracket_content goes on to param_part.
  auto [closed, at] = PARSE(look_ahead(in.substr(1), close_bracket));
  (void)closed;
  (void)at;
  // Only the "$" is consumed; the bracket stays for the rule that closes it.
  return success(in.substr(1), sql::Part(sql::Part::Last{}));
}

// Does not look past the number: in "a[0 x]" the 0 is taken and the missing bracket is reported at
// the x.
Outcome<sql::Part> index_part(Input in) {
  auto [rest, n] = PARSE(part_number(in));
  return success(rest, sql::Part(sql::Part::Index{std::move(n)}));
}

Outcome<sql::Part> where_part(Input in) {
  auto [after_intro, intro] = PARSE(filter_introducer(in));
  (void)intro;
  // Not under cut, so with no expression this is a miss and "[WHERE ]" is read as the key WHERE.
  auto [rest, value] = PARSE(binary_expression(after_intro));
  return success(rest, sql::Part(sql::Part::Where{std::move(value)}));
}

Outcome<sql::Part> strand_part(Input in) {
  auto [rest, s] = PARSE(strand_literal(in));
  return success(rest, value_part(sql::Value(std::move(s))));
}

Outcome<sql::Part> param_part(Input in) {
  auto [rest, p] = PARSE(param(in));
  return success(rest, value_part(sql::Value(std::move(p))));
}

Outcome<sql::Part> basic_idiom_value_part(Input in) {
  auto [rest, i] = PARSE(basic_idiom(in));
  return success(rest, value_part(sql::Value(std::move(i))));
}

// After "." a part must follow.
Outcome<sql::Part> dotted_part(Input in) {
  if (!in.starts_with('.')) return plain(in);
  // Without cut, "a." would succeed as the path a with "." left over.
  return cut(dot_part(in.substr(1)));
}

Outcome<sql::Part> graph_step_part(Input in) {
  auto [rest, g] = PARSE(graph_part(in));
  return success(rest, sql::Part(std::move(g)));
}

}  // namespace

Outcome<sql::Number> part_number(Input in) {
  if (in.starts_with("NaN")) return success(in.substr(3), sql::Number(std::numeric_limits<double>::quiet_NaN()));
  return number_literal(in);
}

Outcome<sql::Ident> idiom_field_name(Input in) {
  auto [rest, name] = PARSE(ident(in));
  auto [ended, none] = PARSE(look_ahead(rest, ident_ending));
  (void)ended;
  (void)none;
  // Returns the position before the ending, which stays unread.
  return success(rest, std::move(name));
}

Outcome<sql::Part> first_part(Input in) {
  // A number (or NaN) can only begin with these; elsewhere it misses recoverably.
  const char c = in.empty() ? '\0' : in[0];
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'N') {
    // Read only to rule numbers out. "1.5" is a number and so no field, while "1a" misses as a
    // number and goes on to be read as a name.
    auto n = part_number(in);
    if (n.has_value()) return plain(in);
    if (n.error().is_failure()) return pass(std::move(n).error());
  }
  auto [rest, name] = PARSE(idiom_field_name(in));
  return success(rest, sql::Part(sql::Part::Field{std::move(name)}));
}

// Makes no number check, unlike first_part, so ".NaN" is the field NaN.
Outcome<sql::Part> dot_part(Input in) {
  return alt(in, all_part, [](Input i) -> Outcome<sql::Part> {
    auto [rest, name] = PARSE(idiom_field_name(i));
    return success(rest, sql::Part(sql::Part::Field{std::move(name)}));
  });
}

Outcome<sql::Part> flatten_mark(Input in) {
  if (in.starts_with(kFlattenDots)) return success(in.substr(kFlattenDots.size()), sql::Part(sql::Part::Flatten{}));
  if (in.starts_with(kFlattenEllipsis)) {
    return success(in.substr(kFlattenEllipsis.size()), sql::Part(sql::Part::Flatten{}));
  }
  return plain(in);
}

Outcome<std::string_view> filter_introducer(Input in) {
  return alt(
      in,
      [](Input i) -> Outcome<std::string_view> {
        if (!i.starts_with('?')) return plain(i);
        const Input rest = optional_space(i.substr(1));
        // The rest is the tail of i, so the difference in size is the length matched: for "?
        // cond", 6 - 4 = 2 characters.
        return success(rest, i.substr(0, i.size() - rest.size()));
      },
      [](Input i) -> Outcome<std::string_view> {
        auto [after_word, word] = PARSE(tag_no_case(i, "WHERE"));
        (void)word;
        auto [rest, space] = PARSE(required_space(after_word));
        (void)space;
        return success(rest, i.substr(0, i.size() - rest.size()));
      });
}

Outcome<sql::Part> bracket_value(Input in) { return alt(in, strand_part, param_part, basic_idiom_value_part); }

// A "[" that holds none of the forms ends the parse.
Outcome<sql::Part> bracket_content(Input in) {
  // where_part must come before bracket_value, or "WHERE age > 1" would be taken as the key WHERE.
  return cut(alt(in, all_part, last_part, index_part, where_part, bracket_value));
}

// flatten_mark must come first: dotted_part would take the first dot of "..." and fail on the
// second.
Outcome<sql::Part> part(Input in) { return alt(in, flatten_mark, dotted_part, bracket_part, graph_step_part); }

Outcome<std::vector<sql::Part>> parts(Input in) { return many0(in, part); }

Outcome<std::vector<sql::Part>> idiom_parts(Input in) { return many1(in, part); }

}  // namespace tolvane::syn
