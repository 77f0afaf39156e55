// The SPLIT stage of Iterator::output.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/iterator_group.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::dbs {
namespace {

// One value split at `path`: a copy per element of the array there, or the value itself with
// what is there set again, each handed to `keep`.
template <class Keep>
Result<void> split_one(const Frame& frame, std::span<const sql::Part> path, sql::Value r, Keep& keep) {
  sql::Value v = sql::value_pick(r, path);
  if (auto* a = std::get_if<sql::Array>(&v.variant())) {
    for (sql::Value& e : a->values) {
      sql::Value c = r;
      TRY(eval::value_set(c, frame, path, std::move(e)));
      TRY(keep(std::move(c)));
    }
    return {};
  }
  TRY(eval::value_set(r, frame, path, std::move(v)));
  return keep(std::move(r));
}

}  // namespace

Result<void> Iterator::output_split(const Frame& frame, const sql::Splits& splits, const sql::Orders* sorted_after,
                                   GroupFold* grouped) {
  // Each path works on what the paths before it gave.
  for (std::size_t p = 0; p < splits.splits.size(); ++p) {
    const std::span<const sql::Part> path = splits.splits[p].value.parts;
    // Every element copies its whole record: the copies are charged to the statement's memory
    // account as they are made, like any value it builds.
    if (held_) {
      // Held rows are decoded one at a time; their copies are held again while a path or the
      // sort still follows, each taking the sort's keys after the last path.
      const bool last = p + 1 == splits.splits.size();
      std::optional<HeldRows> next;
      if (!last || sorted_after != nullptr) next.emplace(last ? sorted_after : nullptr);
      // The last path's copies are all the answer has, so a LIMIT cuts them as they are made: a
      // sort that follows keeps its top limit plus start rows, sorting whenever twice as many are
      // held; without one the first start copies are passed over and the next limit kept.
      const bool cut = last && grouped == nullptr;
      const std::optional<std::uint64_t> top = cut && sorted_after != nullptr ? top_of(*sorted_after) : std::nullopt;
      const std::optional<std::uint64_t> wanted = cut && sorted_after == nullptr ? limit : std::nullopt;
      const std::uint64_t passed = start.value_or(0);
      bool done = (top && *top == 0) || (wanted && *wanted == 0);
      const auto keep = [&](sql::Value c) -> Result<void> {
        if (done) return {};
        if (next) {
          next->add(std::move(c));
          if (top && next->size() >= 2 * *top) {
            next->sort();
            next->keep_first(static_cast<std::size_t>(*top));
          }
        } else if (grouped != nullptr) {
          grouped->add(frame, std::move(c));
        } else if (cut && skipped < passed) {
          ++skipped;  // before START: never part of the answer
        } else {
          results.push_back(std::move(c));
          done = wanted && results.size() >= *wanted;
        }
        return {};
      };
      for (std::size_t i = 0; i < held_->size() && !done; ++i) TRY(split_one(frame, path, TRY(held_->take(i)), keep));
      held_ = std::move(next);
      continue;
    }
    std::vector<sql::Value> taken = std::move(results);
    results.clear();
    const bool last = p + 1 == splits.splits.size();
    const auto keep = [&](sql::Value c) -> Result<void> {
      if (last && grouped != nullptr) {
        grouped->add(frame, std::move(c));
      } else {
        results.push_back(std::move(c));
      }
      return {};
    };
    for (sql::Value& r : taken) TRY(split_one(frame, path, std::move(r), keep));
  }
  return {};
}

}  // namespace tolvane::dbs
