#include "engine/syn/expr/operand.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/builtin_name.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace {

// Each alternative is tried only where its first byte can lead it: elsewhere it would miss
// recoverably without reading further, and only the last alternative's miss is reported, so
// passing over it changes nothing but the time. The last one always runs.
using Rule = Outcome<sql::Value> (*)(Input);
using Gate = bool (*)(Input);

struct Alternative {
  Rule rule;
  Gate may_start;
};

unsigned char first(Input in) { return in.empty() ? 0 : static_cast<unsigned char>(in[0]); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_quote(unsigned char c) { return c == '\'' || c == '"'; }

bool any_start(Input) { return true; }
bool chevron_start(Input in) { return first(in) == '<'; }
bool callable_start(Input in) {
  const unsigned char c = first(in);
  return c == 'f' || c == 'm' || builtin_name_may_start(in);
}
bool datetime_start(Input in) { return is_quote(first(in)) || first(in) == 'd'; }
bool duration_start(Input in) { return is_digit(first(in)); }
bool uuid_start(Input in) { return is_quote(first(in)) || first(in) == 'u'; }
bool number_start(Input in) {
  const unsigned char c = first(in);
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'N';
}
// The unary operator skips white space and comments before its sign.
bool unary_start(Input in) {
  const unsigned char c = first(in);
  return is_grammar_space(static_cast<char>(c)) || c == '/' || c == '#' || c == '-' || c == '!';
}
bool brace_start(Input in) { return first(in) == '{'; }
bool bracket_start(Input in) { return first(in) == '['; }
bool param_start(Input in) { return first(in) == '$'; }
bool regex_start(Input in) { return first(in) == '/'; }
bool mock_start(Input in) { return first(in) == '|'; }
bool strand_start(Input in) { return is_quote(first(in)) || first(in) == 's'; }

// An identifier in any of its forms may begin here: a plain one, in backticks or in angle brackets.
bool ident_start(Input in) {
  const unsigned char c = first(in);
  return is_ident_char(static_cast<char>(c)) || c == '`' || c >= 0x80;
}
// A table name and a colon: a plain name must be followed by ":" directly; the quoted name forms
// are left to the rule. The length of a plain name with its colon, or 0.
std::size_t plain_table_colon(Input in) {
  if (in.empty() || !is_ident_char(in[0])) return 0;
  std::size_t n = 1;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  return n < in.size() && in[n] == ':' ? n + 1 : 0;
}
bool table_colon_start(Input in) {
  if (!ident_start(in)) return false;
  return !is_ident_char(in[0]) || plain_table_colon(in) > 0;
}
// After a plain table name and its colon, a key of word characters that holds a letter or "_"
// ends where they end (an all-digit key is read as a number, whose ending may fail, so it is left
// to the rule); the byte after such a key, or -1 where the key is of another form.
int byte_after_word_key(Input in, std::size_t key_at) {
  std::size_t m = key_at;
  bool digits_only = true;
  while (m < in.size() && is_ident_char(in[m])) digits_only = digits_only && is_digit(in[m]), ++m;
  if (m == key_at || digits_only) return -1;
  return m < in.size() ? static_cast<unsigned char>(in[m]) : 0;
}
bool prefixed_record_start(Input in) { return in.starts_with("r'") || in.starts_with("r\""); }
// A graph step must follow the record id; a word key followed by "(" may be a generator.
bool edges_start(Input in) {
  if (prefixed_record_start(in)) return true;
  if (!table_colon_start(in)) return false;
  const std::size_t key_at = plain_table_colon(in);
  if (key_at == 0) return true;
  const int next = byte_after_word_key(in, key_at);
  return next == -1 || next == '-' || next == '<' || next == '(';
}
// The first bound must be followed by ">" or "..".
bool range_start(Input in) {
  if (!table_colon_start(in)) return false;
  const std::size_t key_at = plain_table_colon(in);
  if (key_at == 0) return true;
  const int next = byte_after_word_key(in, key_at);
  return next == -1 || next == '>' || next == '.';
}
bool thing_start(Input in) { return prefixed_record_start(in) || is_quote(first(in)) || table_colon_start(in); }

// Geometry and subquery enter a nesting level before they look at the input, so where they are
// passed over, a level that cannot be entered is still the failure they would give.
template <Rule rule, Gate gate>
Outcome<sql::Value> levelled(Input in) {
  if (gate(in)) return rule(in);
  const unsigned raised = std::min(parse_depth() + unsigned{kDepthWeight}, 255u);
  if (raised > parse_depth_limit()) return failure(ParseError::DepthLimit{in});
  return plain(in);
}
bool geometry_start(Input in) { return first(in) == '(' || first(in) == '{'; }
// IF, a parenthesis, or the word of a statement a subquery may hold.
bool subquery_start(Input in) {
  static const std::array<bool, 256> kStarts = [] {
    std::array<bool, 256> starts{};
    starts['('] = true;
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (const std::string_view word :
           {"IF", "RETURN", "SELECT", "CREATE", "UPDATE", "DELETE", "RELATE", "INSERT", "DEFINE", "REMOVE"}) {
        starts[b] = starts[b] || may_begin_no_case(Input(&c, 1), word);
      }
    }
    return starts;
  }();
  return !in.empty() && kStarts[static_cast<unsigned char>(in[0])];
}

constexpr Alternative kAlternatives[] = {
    {future_value, chevron_start},
    {cast_value, chevron_start},
    {callable_value, callable_start},
    {levelled<geometry_value, geometry_start>, any_start},
    {levelled<subquery_value, subquery_start>, any_start},
    {datetime_value, datetime_start},
    {duration_value, duration_start},
    {uuid_value, uuid_start},
    {number_value, number_start},
    {expression_value, unary_start},
    {object_value, brace_start},
    {array_value, bracket_start},
    {block_value, brace_start},
    {param_value, param_start},
    {regex_value, regex_start},
    {mock_value, mock_start},
    {edges_value, edges_start},
    {range_value, range_start},
    {thing_value, thing_start},
    {strand_value, strand_start},
    {idiom_value, any_start},
};

}  // namespace

Outcome<sql::Value> operand_alternatives(Input in) {
  constexpr std::size_t kLast = std::size(kAlternatives) - 1;
  for (std::size_t i = 0; i < kLast; ++i) {
    const Alternative& a = kAlternatives[i];
    if (!a.may_start(in)) continue;
    auto r = a.rule(in);
    if (r.has_value() || r.error().is_failure()) return r;
  }
  return kAlternatives[kLast].rule(in);
}

Outcome<sql::Value> operand(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [rest, value] = PARSE(alt(i, constant_keyword_value, idiom_without_start, operand_alternatives));
    return idiom_from_value_start(std::move(value), rest);
  });
}

}  // namespace tolvane::syn
