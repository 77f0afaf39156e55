// DefineEventStatement: DEFINE EVENT name ON table WHEN condition THEN action, ... [COMMENT ...].
#pragma once

#include <optional>

#include "engine/sql/ident.h"
#include "engine/sql/strand.h"
#include "engine/sql/value.h"
#include "engine/sql/values.h"

namespace tolvane::sql {

struct DefineEventStatement {
  Ident name;
  Ident what;
  Value when;
  Values then;
  std::optional<Strand> comment;
  bool operator==(const DefineEventStatement&) const = default;
};

}  // namespace tolvane::sql
