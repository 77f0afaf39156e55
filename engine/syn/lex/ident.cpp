#include "engine/syn/lex/ident.h"

#include "engine/sql/value/ident.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/table.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kAngleOpen = "\u27e8";
constexpr std::string_view kAngleClose = "\u27e9";

Outcome<std::string> plain_ident(Input in) {
  auto [rest, word] = PARSE(ident_chars1(in));
  return success(rest, std::string(word));
}

// Characters other than the closing bracket and NUL, then the closing bracket; a backslash before
// a closing bracket puts the bracket into the name, as the display escapes it. The name may be
// empty. When the form does not match, the miss is at the start of the input.
Outcome<std::string> angle_ident(Input in) {
  if (!in.starts_with(kAngleOpen)) return plain(in);
  const Input body = in.substr(kAngleOpen.size());
  std::string name;
  std::size_t n = 0;
  while (n < body.size() && body[n] != '\0' && !body.substr(n).starts_with(kAngleClose)) {
    if (body[n] == '\\' && body.substr(n + 1).starts_with(kAngleClose)) {
      name += kAngleClose;
      n += 1 + kAngleClose.size();
      continue;
    }
    name.push_back(body[n]);
    ++n;
  }
  if (n == body.size() || body[n] == '\0') return plain(in);
  return success(body.substr(n + kAngleClose.size()), std::move(name));
}

}  // namespace

Outcome<char32_t> ident_escape(Input in, const EscapeTable& escapes) {
  for (const EscapePair& pair : escapes) {
    auto r = escape_pair(in, pair);
    if (r.has_value()) return r;
  }
  return plain(in);
}

Outcome<std::string> backtick_ident(Input in) {
  if (!in.starts_with('`')) return plain(in);
  // Two backticks are the empty name, as the display writes it.
  if (in.starts_with("``")) return success(in.substr(2), std::string());
  auto [rest, text] = PARSE(quoted_content(in.substr(1), QuotedContent{'`', &kBacktickEscapes, ident_escape}));
  if (!rest.starts_with('`')) return plain(rest);
  return success(rest.substr(1), std::move(text));
}

namespace {

// The length of a plain identifier at the start of the input (0 where none): the form ident_raw
// tries first, so where it matches the result is its text.
std::size_t plain_ident_length(Input in) {
  std::size_t n = 0;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  return n;
}

}  // namespace

Outcome<std::string> ident_raw(Input in) {
  if (const std::size_t n = plain_ident_length(in)) return success(in.substr(n), std::string(in.substr(0, n)));
  return alt(in, plain_ident, backtick_ident, angle_ident);
}

Outcome<sql::Ident> ident(Input in) {
  // The plain form, built in place; the other forms through ident_raw.
  if (const std::size_t n = plain_ident_length(in)) return success(in.substr(n), sql::Ident{std::string(in.substr(0, n))});
  return expect_as("an identifier", map(in, ident_raw, [](std::string s) { return sql::Ident{std::move(s)}; }));
}

Outcome<sql::Table> table_name(Input in) {
  if (const std::size_t n = plain_ident_length(in)) return success(in.substr(n), sql::Table{std::string(in.substr(0, n))});
  return expect_as("a table name", map(in, ident_raw, [](std::string s) { return sql::Table{std::move(s)}; }));
}

Outcome<sql::Param> param(Input in) {
  if (!in.starts_with('$')) return plain(in);
  auto [rest, name] = PARSE(cut(ident(in.substr(1))));
  return success(rest, sql::Param{std::move(name)});
}

Outcome<sql::Tables> table_list(Input in) {
  auto [rest, names] = PARSE(separated_list1(in, table_name, comma_sep));
  return success(rest, sql::Tables{std::move(names)});
}

Outcome<std::optional<std::string>> optional_ident(Input in) { return opt(in, ident_raw); }

}  // namespace tolvane::syn
