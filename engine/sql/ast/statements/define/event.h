// DefineEventStatement: DEFINE EVENT name ON table WHEN condition THEN action, ... [COMMENT ...].
#pragma once

#include <optional>

#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value/values.h"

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
