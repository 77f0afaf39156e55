// Param: a reference to a parameter by name ($name).
#pragma once

#include "engine/sql/value/ident.h"

namespace tolvane::sql {

struct Param {
  Ident value;
  bool operator==(const Param&) const = default;
};

}  // namespace tolvane::sql
