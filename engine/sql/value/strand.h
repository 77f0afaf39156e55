// Strand: a text value (UTF-8).
#pragma once

#include <string>

namespace tolvane::sql {

struct Strand {
  std::string value;
  bool operator==(const Strand&) const = default;
};

}  // namespace tolvane::sql
