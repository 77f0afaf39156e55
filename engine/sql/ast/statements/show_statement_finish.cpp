/*
 * Builds a ShowStatement from separately collected optional fields, failing with an Encode error
 * when the start of the read is absent.
 */
#include "engine/sql/ast/statements/show_statement_finish.h"

#include <utility>

namespace tolvane::sql {

Result<ShowStatement> show_statement_finish(std::optional<Table> table, std::optional<ShowSince> since,
                                            std::optional<std::uint32_t> limit) {
  // Must come before `since` is dereferenced below; an absent table or limit is valid and passes
  // through as empty.
  if (!since) return fail(err::Encode{err::KeyEncodeError::message("`ShowStatement` missing required field(s)")});
  return ShowStatement{std::move(table), std::move(*since), limit};
}

}  // namespace tolvane::sql
