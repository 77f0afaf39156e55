// SELECT and its projection checks.
//
//   SELECT fields [OMIT idioms] FROM [ONLY] targets [WITH ...] [WHERE ...] [SPLIT ...] [GROUP ...]
//     [ORDER ...] [LIMIT ...] [START ...] (LIMIT and START in either order) [FETCH ...]
//     [VERSION ...] [TIMEOUT ...] [PARALLEL] [EXPLAIN [FULL]]
//
// SPLIT, GROUP and ORDER may only name paths the projection selects, and a grouped projection may
// only hold grouped paths, aggregate calls or static values; each check fails right after its clause.
// The statement ending is looked at, not consumed.
#pragma once

#include <optional>

#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::SelectStatement> select_statement(Input in);

// The checks, each at `at` (the position after its clause).
Outcome<Unit> check_split(Input at, const sql::Fields& fields, const std::optional<sql::Splits>& splits);
Outcome<Unit> check_group(Input at, const sql::Fields& fields, const std::optional<sql::Groups>& groups);
Outcome<Unit> check_order(Input at, const sql::Fields& fields, const std::optional<sql::Orders>& orders);


}  // namespace tolvane::syn
