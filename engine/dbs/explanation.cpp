/*
 * Turns the iterator's work items into EXPLAIN entries and those entries into result objects.
 * Build maps the iterables one by one through entry and then adds the planner's fallback reasons;
 * add_fetch can append a count, and output moves the lot into the caller's results. They share
 * items_, whose order is the order of the answer, so add_fetch belongs after build and before
 * output, which empties the list. An error from the planner calls leaves build through TRY and
 * drops the entries gathered so far.
 */
#include "engine/dbs/explanation.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/planner_calls.h"
#include "engine/sql/ast/explain.h"
#include "engine/sql/value/mock_iter.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {
namespace {

sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }

ExplainItem item(std::string operation, std::vector<std::pair<std::string, sql::Value>> details) {
  return ExplainItem{std::move(operation), std::move(details)};
}

// The entry of one work item; an Index item asks the planner for its executor's plan.
Result<ExplainItem> entry(const Context& ctx, const Iterable& it) {
  using I = Iterable;
  // The branches are chosen at compile time, so each alternative compiles only the code that reads
  // its own fields.
  return std::visit(
      [&](const auto& w) -> Result<ExplainItem> {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, I::Value>) {
          return item("Iterate Value", {{"value", w.value}});
        } else if constexpr (std::is_same_v<W, I::Table>) {
          return item("Iterate Table", {{"table", text(w.table)}});
        } else if constexpr (std::is_same_v<W, I::Thing> || std::is_same_v<W, I::Defer>) {
          return item("Iterate Thing", {{"thing", sql::Value(w.thing)}});
        } else if constexpr (std::is_same_v<W, I::Range>) {
          return item("Iterate Range", {{"table", text(w.range.tb)}});
        } else if constexpr (std::is_same_v<W, I::Edges>) {
          return item("Iterate Edges", {{"from", sql::Value(w.edges.from)}});
        } else if constexpr (std::is_same_v<W, I::Mergeable>) {
          return item("Iterate Mergeable", {{"thing", sql::Value(w.thing)}, {"value", w.data}});
        } else if constexpr (std::is_same_v<W, I::Relatable>) {
          return item("Iterate Relatable",
                      {{"thing-1", sql::Value(w.from)}, {"thing-2", sql::Value(w.thing)}, {"thing-3", sql::Value(w.with)}});
        } else if constexpr (std::is_same_v<W, I::Mock>) {
          return item("Iterate Mock", {});  // walked by build, never listed whole
        } else {
          // An alternative added to Iterable without a branch above ends up here and stops
          // compilation, instead of being explained as an index.
          static_assert(std::is_same_v<W, I::Index>);
          ExplainItem e = item("Iterate Index", {{"table", text(w.table)}});
          if (const auto* planner = ctx.query_planner()) {
            // Without an executor for this table the entry keeps only "table"; a failure of either
            // call becomes the result of entry.
            if (auto executor = TRY(planner_executor_for_table(*planner, w.table))) {
              e.details.emplace_back("plan", TRY(executor_explain(*executor, w.iterator)));
            }
          }
          return e;
        }
      },
      static_cast<const Iterable::variant&>(it));
}

}  // namespace

sql::Value ExplainItem::into_value() && {
  sql::Object detail;
  // If a key occurs twice in details, the later value replaces the earlier one.
  for (auto& [key, value] : details) detail.entries.insert_or_assign(std::move(key), std::move(value));
  sql::Object out;
  out.entries.emplace("detail", sql::Value(std::move(detail)));
  out.entries.emplace("operation", text(std::move(operation)));
  return sql::Value(std::move(out));
}

Result<Explanation::Built> Explanation::build(const Context& ctx, const std::optional<sql::Explain>& explain,
                                              const Iterables& iterables) {
  if (!explain) return Built{};
  Explanation e;
  // Only a starting size: a mock can add several entries for its one item, and fallback reasons
  // come on top.
  e.items_.reserve(iterables.size());
  for (const Iterable& it : iterables) {
    // A mock is explained as the records it names, one entry each.
    if (const auto* mock = std::get_if<Iterable::Mock>(&it)) {
      // A mock naming three records gives three "Iterate Thing" entries, and one naming none adds
      // nothing.
      sql::MockIter ids(mock->mock);
      while (auto t = ids.next()) e.items_.push_back(TRY(entry(ctx, Iterable::Thing{std::move(*t)})));
      continue;
    }
    e.items_.push_back(TRY(entry(ctx, it)));
  }
  if (const auto* planner = ctx.query_planner()) {
    for (std::string& reason : TRY(planner_fallback_reasons(*planner))) {
      e.items_.push_back(item("Fallback", {{"reason", text(std::move(reason))}}));
    }
  }
  return Built{explain->value, std::move(e)};
}

void Explanation::add_fetch(std::size_t count) {
  // The cast selects a signed 64-bit integer for the number, since count is unsigned.
  items_.push_back(item("Fetch", {{"count", sql::Value(sql::Number{static_cast<std::int64_t>(count)})}}));
}

void Explanation::output(std::vector<sql::Value>& results) && {
  results.reserve(results.size() + items_.size());
  // The call needs an rvalue and guts the item, which is why the list is cleared afterwards.
  for (ExplainItem& i : items_) results.push_back(std::move(i).into_value());
  items_.clear();
}

}  // namespace tolvane::dbs
