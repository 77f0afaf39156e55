// The SPLIT stage of Iterator::output.
#include <span>
#include <utility>
#include <vector>

#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::dbs {

Result<void> Iterator::output_split(const Frame& frame, const sql::Splits& splits) {
  // Each path works on what the paths before it gave.
  for (const sql::Split& split : splits.splits) {
    const std::span<const sql::Part> path = split.value.parts;
    std::vector<sql::Value> taken = std::move(results);
    results.clear();
    // Every element copies its whole record: the copies are charged to the statement's memory
    // account as they are made, like any value it builds.
    const auto keep = [&](sql::Value c) -> Result<void> {
      results.push_back(std::move(c));
      return {};
    };
    for (sql::Value& r : taken) {
      sql::Value v = sql::value_pick(r, path);
      if (auto* a = std::get_if<sql::Array>(&v.variant())) {
        for (sql::Value& e : a->values) {
          sql::Value c = r;
          TRY(eval::value_set(c, frame, path, std::move(e)));
          TRY(keep(std::move(c)));
        }
      } else {
        TRY(eval::value_set(r, frame, path, std::move(v)));
        TRY(keep(std::move(r)));
      }
    }
  }
  return {};
}

}  // namespace tolvane::dbs
