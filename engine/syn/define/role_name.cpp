#include "engine/syn/define/role_name.h"

#include <algorithm>
#include <string>

#include "engine/iam/types/role_names.h"
#include "engine/sql/value/ident.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/ident.h"

namespace tolvane::syn {
namespace {

// Bare when made of ASCII letters, digits and "_" and not of digits only; otherwise in backquotes
// with each backquote escaped.
std::string quoted_name(const std::string& name) {
  const bool word = !name.empty() && std::all_of(name.begin(), name.end(), is_ident_char);
  const bool digits = std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (word && !digits) return name;
  std::string out = "`";
  for (const char c : name) {
    if (c == '`') out += '\\';
    out += c;
  }
  out += '`';
  return out;
}

}  // namespace

Outcome<iam::Role> role_name(Input in) {
  auto [rest, name] = PARSE(cut(ident(in)));
  auto role = iam::role_from_text(name.value);
  if (!role.has_value()) return failure(ParseError::UnknownRole{rest, quoted_name(name.value)});
  return success(rest, *role);
}

}  // namespace tolvane::syn
