/*
 * Turns a decoded integer into a statement kind by a range check, with the bound tied at compile
 * time to the size of StatementVariant.
 */
#include "engine/sql/ast/statement_kind.h"

#include <fmt/format.h>

#include <variant>

#include "engine/sql/ast/statement.h"

namespace tolvane::sql {

static_assert(std::variant_size_v<StatementVariant> == kStatementKindCount);

Result<std::size_t> statement_kind_from_index(std::uint64_t index) {
  // 26 passes and 27 fails; the check precedes the cast, so no large value is cut down.
  if (index < kStatementKindCount) return static_cast<std::size_t>(index);
  return fail(err::Decode{err::KeyDecodeError::message(fmt::format(
      "invalid value: integer `{}`, expected variant index 0 <= i < {}", index, kStatementKindCount))});
}

}  // namespace tolvane::sql
