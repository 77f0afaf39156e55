// Explanation: what EXPLAIN answers for a SELECT: one entry per work item of the iterator, in
// order, then one "Fallback" entry per reason the statement's index planner gave for falling back
// to plain table scans, and with EXPLAIN FULL a last "Fetch" entry counting the results.
//
// Each entry becomes one object {"detail": {...}, "operation": text}; objects keep their keys in
// byte order, so "detail" comes first and its keys are sorted ("plan" before "table", "thing"
// before "value", "thing-1" before "thing-2").
//
// Owned by the one Iterator::output call that builds it; consumed by output. Threads: one task.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

struct ExplainItem {
  std::string operation;
  std::vector<std::pair<std::string, sql::Value>> details;
  sql::Value into_value() &&;
};

class Explanation {
 public:
  struct Built;

  // Without a clause: iterate, no explanation. With one: iterate only for FULL, and the entries of
  // `iterables` and of the planner's fallback reasons. The planner is asked only when `ctx`
  // carries one; its failure is answered.
  static Result<Built> build(const Context& ctx, const std::optional<sql::Explain>& explain,
                             const Iterables& iterables);

  // The "Fetch" entry with the number of results left after LIMIT.
  void add_fetch(std::size_t count);
  // Appends every entry, in order, to `results` as one object each.
  void output(std::vector<sql::Value>& results) &&;

  const std::vector<ExplainItem>& items() const { return items_; }

 private:
  std::vector<ExplainItem> items_;
};

struct Explanation::Built {
  bool iterate = true;
  std::optional<Explanation> explanation;
};

}  // namespace tolvane::dbs
