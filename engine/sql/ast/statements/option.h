// OptionStatement: OPTION name [= true | false].
#pragma once

#include "engine/sql/value/ident.h"

namespace tolvane::sql {

struct OptionStatement {
  Ident name;
  bool what = false;
  bool operator==(const OptionStatement&) const = default;
};

}  // namespace tolvane::sql
