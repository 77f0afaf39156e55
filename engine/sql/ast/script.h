// Script: the source text of an embedded script function.
#pragma once

#include <string>

namespace tolvane::sql {

struct Script {
  std::string value;
  bool operator==(const Script&) const = default;
};

}  // namespace tolvane::sql
