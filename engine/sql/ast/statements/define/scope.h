// DefineScopeStatement: DEFINE SCOPE name [SESSION ...] [SIGNUP ...] [SIGNIN ...] [COMMENT ...];
// `code` is the scope's signing key.
#pragma once

#include <optional>
#include <string>

#include "engine/sql/value/duration.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct DefineScopeStatement {
  Ident name;
  std::string code;
  std::optional<Duration> session;
  std::optional<Value> signup;
  std::optional<Value> signin;
  std::optional<Strand> comment;
  bool operator==(const DefineScopeStatement&) const = default;
};

}  // namespace tolvane::sql
