#include "engine/syn/lex/separator.h"

#include "engine/syn/lex/space.h"

namespace tolvane::syn {

Outcome<Unit> comma_sep(Input in) {
  const Input at = optional_space(in);
  if (!at.starts_with(',')) return plain(at);
  return success(optional_space(at.substr(1)));
}

Outcome<Unit> comma_or_space(Input in) {
  auto r = comma_sep(in);
  if (r.has_value()) return r;
  return required_space(in);
}

Outcome<Unit> statement_separator(Input in) {
  Input at = optional_space(in);
  if (!at.starts_with(';')) return plain(at);
  // Empty statements between semicolons are nothing, whether or not space parts them.
  while (at.starts_with(';')) at = optional_space(at.substr(1));
  return success(at);
}

}  // namespace tolvane::syn
