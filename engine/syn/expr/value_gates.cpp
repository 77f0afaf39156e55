#include "engine/syn/expr/value_gates.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/builtin_name.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {
namespace {

unsigned char first(Input in) { return in.empty() ? 0 : static_cast<unsigned char>(in[0]); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_quote(unsigned char c) { return c == '\'' || c == '"'; }

}  // namespace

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
static bool ident_start(Input in) {
  const unsigned char c = first(in);
  return is_ident_char(static_cast<char>(c)) || c == '`' || c >= 0x80;
}
// A table name and a colon: a plain name must be followed by ":" directly; the quoted name forms
// are left to the rule. The length of a plain name with its colon, or 0.
static std::size_t plain_table_colon(Input in) {
  if (in.empty() || !is_ident_char(in[0])) return 0;
  std::size_t n = 1;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  return n < in.size() && in[n] == ':' ? n + 1 : 0;
}
bool table_start(Input in) { return ident_start(in); }
bool table_colon_start(Input in) {
  if (!ident_start(in)) return false;
  return !is_ident_char(in[0]) || plain_table_colon(in) > 0;
}
// After a plain table name and its colon, a key of word characters that holds a letter or "_"
// ends where they end (an all-digit key is read as a number, whose ending may fail, so it is left
// to the rule); the byte after such a key, or -1 where the key is of another form.
static int byte_after_word_key(Input in, std::size_t key_at) {
  std::size_t m = key_at;
  bool digits_only = true;
  while (m < in.size() && is_ident_char(in[m])) digits_only = digits_only && is_digit(in[m]), ++m;
  if (m == key_at || digits_only) return -1;
  return m < in.size() ? static_cast<unsigned char>(in[m]) : 0;
}
static bool prefixed_record_start(Input in) { return in.starts_with("r'") || in.starts_with("r\""); }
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
// In quotes a record id is a table name and a colon: a plain name followed by anything else is
// ordinary quoted text, which the quoted forms miss recoverably (the other name forms are left to
// the rule).
static bool quoted_record_start(Input in) {
  if (!is_quote(first(in))) return false;
  std::size_t n = 1;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  return n == 1 || (n < in.size() && in[n] == ':');
}
bool thing_start(Input in) { return prefixed_record_start(in) || quoted_record_start(in) || table_colon_start(in); }

static Outcome<sql::Value> levelled(Input in, ValueRule rule, ValueGate gate) {
  if (gate(in)) return rule(in);
  const unsigned raised = std::min(parse_depth() + unsigned{parse_depth_weight()}, 255u);
  if (raised > parse_depth_limit()) return failure(ParseError::DepthLimit{in});
  return plain(in);
}
static bool geometry_start(Input in) { return first(in) == '(' || first(in) == '{'; }
// IF, a parenthesis, or the word of a statement a subquery may hold, leading the input: each form
// reads its word first (letter case ignored), and the parenthesised ones their "(". A table of
// first bytes rules out most input before any word is compared.
static bool subquery_start(Input in) {
  static constexpr std::string_view kWords[] = {"IF",     "RETURN", "SELECT", "CREATE", "UPDATE",
                                                "DELETE", "RELATE", "INSERT", "DEFINE", "REMOVE"};
  static const std::array<bool, 256> kStarts = [] {
    std::array<bool, 256> starts{};
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (const std::string_view word : kWords) starts[b] = starts[b] || may_begin_no_case(Input(&c, 1), word);
    }
    return starts;
  }();
  if (in.empty()) return false;
  if (in[0] == '(') return true;
  if (!kStarts[static_cast<unsigned char>(in[0])]) return false;
  for (const std::string_view word : kWords) {
    if (may_begin_no_case(in, word) && no_case_prefix(in, word) != kNoMatch) return true;
  }
  return false;
}

Outcome<sql::Value> gated_geometry_value(Input in) { return levelled(in, geometry_value, geometry_start); }
Outcome<sql::Value> gated_subquery_value(Input in) { return levelled(in, subquery_value, subquery_start); }

Outcome<sql::Value> first_that_may_start(Input in, std::span<const GatedRule> rules) {
  const std::size_t last = rules.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const GatedRule& a = rules[i];
    if (!a.may_start(in)) continue;
    auto r = a.rule(in);
    if (r.has_value() || r.error().is_failure()) return r;
  }
  return rules[last].rule(in);
}

}  // namespace tolvane::syn
