#include "engine/idx/unique_equal_holder.h"

#include <algorithm>
#include <vector>

#include "engine/idx/entry_segments.h"
#include "engine/idx/index_entry.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::idx {

Result<std::optional<sql::Thing>> unique_equal_holder(kvs::Transaction& tx, const IndexPlace& at,
                                                      std::span<const sql::Value> fd, const sql::Thing& rid) {
  if (fd.empty() || std::ranges::none_of(fd, holds_number)) return std::nullopt;
  const std::size_t head = TRY(entry_head_size(at));
  for (const EntrySegment& seg : TRY(first_column_equal_segments(at, fd.front()))) {
    if (!(seg.lower < seg.upper)) continue;
    for (const auto& [k, v] : TRY(tx.get_range(seg.lower, seg.upper))) {
      const std::vector<sql::Value> held = TRY(entry_key_values(head, k));
      if (!std::ranges::equal(held, fd, sql::value_eq)) continue;
      sql::Thing holder = TRY(index_entry_thing(v));
      if (holder != rid) return holder;
    }
  }
  return std::nullopt;
}

}  // namespace tolvane::idx
