// SelectStatement: SELECT with all its clauses, in declaration order.
#pragma once

#include <optional>

#include "engine/sql/cond.h"
#include "engine/sql/explain.h"
#include "engine/sql/fetch.h"
#include "engine/sql/field.h"
#include "engine/sql/group.h"
#include "engine/sql/idioms.h"
#include "engine/sql/limit.h"
#include "engine/sql/order.h"
#include "engine/sql/split.h"
#include "engine/sql/start.h"
#include "engine/sql/timeout.h"
#include "engine/sql/values.h"
#include "engine/sql/version.h"
#include "engine/sql/with.h"

namespace tolvane::sql {

// An empty optional means the clause was not written, which keeps it apart from a clause written
// with an empty or zero value.
struct SelectStatement {
  Fields expr;
  std::optional<Idioms> omit;
  bool only = false;
  Values what;
  std::optional<With> with;
  std::optional<Cond> cond;
  std::optional<Splits> split;
  std::optional<Groups> group;
  std::optional<Orders> order;
  std::optional<Limit> limit;
  std::optional<Start> start;
  std::optional<Fetchs> fetch;
  std::optional<Version> version;
  std::optional<Timeout> timeout;
  bool parallel = false;
  std::optional<Explain> explain;
  // Defaulted, so a field added above joins the comparison by itself; flags such as only and
  // parallel count too, not just the clauses that select rows.
  bool operator==(const SelectStatement&) const = default;
};

}  // namespace tolvane::sql
