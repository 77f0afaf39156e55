/*
 * Turns the results of the literal and statement grammars into sql::Value, so that rules of
 * different result types share one signature and can stand side by side in a choice list such as
 * the one first_that_may_start walks. Most wrappers run their grammar and hand its outcome to
 * as_value, which converts the value and forwards the error. The fixed words take another path:
 * constant_keyword_value rejects input by its first byte, then keyword_value compares words and
 * keyword_to_value builds the result. The only state is a first-byte table, constant once built.
 */
#include "engine/syn/expr/value_alternatives.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/array.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/prefix.h"
#include "engine/syn/expr/subquery_expression.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/literal_ending.h"
#include "engine/syn/literal/array_literal.h"
#include "engine/syn/literal/geometry_literal.h"
#include "engine/syn/literal/mock_literal.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/literal/object_literal.h"
#include "engine/syn/literal/text_literal.h"
#include "engine/syn/literal/thing_literal.h"
#include "engine/syn/literal/uuid_literal.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace {

// The grammar's result as a Value.
template <class T>
Outcome<sql::Value> as_value(Outcome<T> r) {
  // The error moves over to the new outcome type as it is, so a choice still sees whether to try
  // the next rule or stop.
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest, sql::Value(std::move(r->value)));
}

sql::Value keyword_to_value(ValueKeyword k) {
  switch (k) {
    case ValueKeyword::None:
      return sql::Value(sql::Value::None{});
    case ValueKeyword::Null:
      return sql::Value(sql::Value::Null{});
    case ValueKeyword::True:
      return sql::Value(true);
    case ValueKeyword::False:
      return sql::Value(false);
  }
  // Reached only by a value outside the enumerators; without it such a value would run off the end
  // of the function, which is undefined.
  return sql::Value(sql::Value::None{});
}

// Order matters for errors: the last row decides what a complete miss reports. The first-byte
// table below is derived from these rows, so a new word needs no second edit.
constexpr std::array<KeywordValue, 4> kConstantKeywords = {{
    {"NONE", ValueKeyword::None},
    {"NULL", ValueKeyword::Null},
    {"true", ValueKeyword::True},
    {"false", ValueKeyword::False},
}};

}  // namespace

Outcome<sql::Value> keyword_value(Input in, std::span<const KeywordValue> keywords) {
  // The miss of the last word tried is returned: a Plain at the input where the word itself
  // missed, else its ending's error (kept only then, so a word that misses builds nothing).
  std::optional<Fault> ending_miss;
  for (const KeywordValue& k : keywords) {
    const std::size_t n = may_begin_no_case(in, k.word) ? no_case_prefix(in, k.word) : kNoMatch;
    if (n == kNoMatch) {
      // Forgets an earlier word's ending error: "NULLABLE" matches NULL and fails its ending, but
      // "true" then misses, so the result is a Plain at the input.
      ending_miss.reset();
      continue;
    }
    const Input rest = in.substr(n);
    auto ending = keyword_ending(rest);
    if (ending.has_value()) return success(rest, keyword_to_value(k.value));
    // A failure stops here, before a later word could replace it with a recoverable miss.
    if (ending.error().is_failure()) return pass(std::move(ending).error());
    ending_miss = std::move(ending).error();
  }
  // Set only if the last word matched and its ending did not, as in "falsehood" with the constant
  // keywords.
  if (ending_miss) return pass(std::move(*ending_miss));
  return plain(in);
}

Outcome<sql::Value> constant_keyword_value(Input in) {
  // Nearly every operand begins with none of the four words: the first byte tells, as each word's
  // own first-character test would.
  static const std::array<bool, 256> kMayBegin = [] {
    std::array<bool, 256> may{};
    // The counter is wider than a byte, so it can reach 256 and end the loop.
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (const KeywordValue& k : kConstantKeywords) may[b] = may[b] || may_begin_no_case(Input(&c, 1), k.word);
    }
    return may;
  }();
  // The emptiness test must come before in[0], and the cast keeps bytes from 0x80 up from becoming
  // negative indexes where char is signed. The Plain equals what keyword_value gives when no word
  // matches.
  if (in.empty() || !kMayBegin[static_cast<unsigned char>(in[0])]) return plain(in);
  return keyword_value(in, kConstantKeywords);
}

Outcome<sql::Value> future_value(Input in) { return future_literal(in); }
Outcome<sql::Value> cast_value(Input in) { return cast_literal(in); }
Outcome<sql::Value> geometry_value(Input in) { return as_value(geometry_literal(in)); }
// The operand choice reaches this through gated_subquery_value, which calls it only when "(" or a
// fitting word leads the input.
Outcome<sql::Value> subquery_value(Input in) { return as_value(subquery_expression(in)); }
Outcome<sql::Value> datetime_value(Input in) { return as_value(expect_datetime(in)); }
Outcome<sql::Value> duration_value(Input in) { return as_value(duration_literal(in)); }
Outcome<sql::Value> uuid_value(Input in) { return as_value(uuid_literal(in)); }

Outcome<sql::Value> number_value(Input in) {
  // Tested before the number grammar, and nothing after the three bytes is examined: "NaN)" leaves
  // ")". number_start lets "N" through for this case.
  if (in.starts_with("NaN")) {
    return success(in.substr(3), sql::Value(sql::Number(std::numeric_limits<double>::quiet_NaN())));
  }
  return as_value(number_literal(in));
}

Outcome<sql::Value> expression_value(Input in) {
  auto [rest, unary] = PARSE(unary_prefix(in));
  return success(rest, sql::Value(sql::Expression(sql::Expression::Unary{std::move(unary.first), std::move(unary.second)})));
}

Outcome<sql::Value> object_value(Input in) { return as_value(object_literal(in)); }
Outcome<sql::Value> array_value(Input in) { return as_value(array_literal(in)); }
Outcome<sql::Value> json_object_value(Input in) { return as_value(json_object(in)); }
Outcome<sql::Value> json_array_value(Input in) {
  // json_array yields bare items, so they are wrapped in an Array first instead of going through
  // as_value.
  auto [rest, items] = PARSE(json_array(in));
  return success(rest, sql::Value(sql::Array{std::move(items)}));
}
Outcome<sql::Value> block_value(Input in) { return as_value(block(in)); }
Outcome<sql::Value> param_value(Input in) { return as_value(param(in)); }
Outcome<sql::Value> regex_value(Input in) { return as_value(regex_literal(in)); }
Outcome<sql::Value> mock_value(Input in) { return as_value(mock(in)); }
Outcome<sql::Value> edges_value(Input in) { return as_value(edges_literal(in)); }
Outcome<sql::Value> thing_value(Input in) { return as_value(thing_literal(in)); }
Outcome<sql::Value> table_value(Input in) { return as_value(table_name(in)); }
Outcome<sql::Value> strand_value(Input in) { return as_value(strand_literal(in)); }

}  // namespace tolvane::syn
