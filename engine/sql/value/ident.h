// Ident: an identifier (a field, table, namespace, index or other definition name), as text.
#pragma once

#include <string>

namespace tolvane::sql {

struct Ident {
  std::string value;
  bool operator==(const Ident&) const = default;
};

}  // namespace tolvane::sql
