#include "engine/syn/idiom/idiom.h"

#include <utility>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/graph_step.h"
#include "engine/syn/idiom/idiom_part.h"
#include "engine/syn/expr/binary_operator.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {
namespace {

Outcome<sql::Part> graph_head(Input in) {
  auto [rest, g] = PARSE(graph_part(in));
  return success(rest, sql::Part(std::move(g)));
}

sql::Idiom joined(sql::Part head, std::vector<sql::Part> more) {
  std::vector<sql::Part> all;
  all.reserve(more.size() + 1);
  all.push_back(std::move(head));
  for (sql::Part& p : more) all.push_back(std::move(p));
  return sql::Idiom(std::move(all));
}

Outcome<sql::Idiom> idiom_body(Input in) {
  auto [after_head, head] = PARSE(alt(in, first_part, graph_head));
  auto [rest, more] = PARSE(parts(after_head));
  return success(rest, joined(std::move(head), std::move(more)));
}

Outcome<sql::Value> graph_led(Input in) {
  auto [after_head, head] = PARSE(graph_head(in));
  auto [rest, more] = PARSE(parts(after_head));
  return success(rest, sql::Value(joined(std::move(head), std::move(more))));
}

Outcome<sql::Value> name_led(Input in) {
  auto [after_head, head] = PARSE(first_part(in));
  auto [after_second, second] = PARSE(part(after_head));
  auto [rest, more] = PARSE(parts(after_second));
  more.insert(more.begin(), std::move(second));
  return success(rest, sql::Value(joined(std::move(head), std::move(more))));
}

}  // namespace

Outcome<sql::Idiom> idiom(Input in, std::string_view expected) { return expect_as(expected, idiom_body(in)); }

namespace {

// A plain name that no part can follow, and whose end cannot be a failing operator: name_led
// misses it recoverably, where the name ends, after reading the name twice (once for its
// ending). The length of the name, or 0 where it may be more.
std::size_t plain_name_alone(Input in) {
  if (in.empty()) return 0;
  const char c = in[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return 0;
  std::size_t n = 1;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  const Input after = in.substr(n);
  if (after.empty()) return n;
  const char next = after[0];
  if (next == '.' || next == '[' || static_cast<unsigned char>(next) >= 0x80) return 0;
  // White space ends the name's ending first (no operator is read) and begins no part.
  if (is_grammar_space(next)) return n;
  return binary_operator_may_start(after) ? 0 : n;
}

// Whether a path can begin here: a graph step ("->", "<-"), a number-like first part whose
// failure would end the parse ("+", ".", digits), or a name in any of its forms. Elsewhere both
// leading forms miss recoverably at the first character.
bool may_lead_path(Input in) {
  if (in.empty()) return false;
  const auto c = static_cast<unsigned char>(in[0]);
  return is_ident_char(static_cast<char>(c)) || c == '`' || c >= 0x80 || c == '-' || c == '<' || c == '+' ||
         c == '.';
}

Outcome<sql::Value> graph_or_name_led(Input in) {
  if (in.starts_with('-') || in.starts_with('<')) return alt(in, graph_led, name_led);
  return name_led(in);
}

}  // namespace

// Every caller tries further alternatives after a recoverable miss here, so passing over a rule
// that would miss changes only the time.
Outcome<sql::Value> idiom_without_start(Input in) {
  if (const std::size_t name = plain_name_alone(in)) return plain(in.substr(name));
  if (!may_lead_path(in)) return plain(in);
  return graph_or_name_led(in);
}

Outcome<sql::Value> idiom_value(Input in) {
  auto [after_head, head] = PARSE(first_part(in));
  auto [rest, more] = PARSE(parts(after_head));
  return success(rest, sql::Value(joined(std::move(head), std::move(more))));
}

bool can_lead_idiom(const sql::Value& value) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Box<sql::Function>>) {
          return !std::holds_alternative<sql::Function::Script>(*x);
        } else {
          return std::is_same_v<T, sql::Number> || std::is_same_v<T, sql::Duration> ||
                 std::is_same_v<T, sql::Datetime> || std::is_same_v<T, sql::Uuid> || std::is_same_v<T, sql::Array> ||
                 std::is_same_v<T, sql::Object> || std::is_same_v<T, sql::Thing> || std::is_same_v<T, sql::Param> ||
                 std::is_same_v<T, sql::Table> || std::is_same_v<T, Box<sql::Edges>> ||
                 std::is_same_v<T, sql::Constant> || std::is_same_v<T, Box<sql::Subquery>> ||
                 std::is_same_v<T, Box<sql::Model>>;
        }
      },
      value.variant());
}

Outcome<sql::Value> idiom_from_value_start(sql::Value value, Input in) {
  if (!can_lead_idiom(value)) return success(in, std::move(value));
  auto r = idiom_parts(in);
  if (!r.has_value()) {
    if (r.error().is_failure()) return pass(std::move(r).error());
    return success(in, std::move(value));
  }
  return success(r->rest, sql::Value(joined(sql::Part(sql::Part::Start{std::move(value)}), std::move(r->value))));
}

}  // namespace tolvane::syn
