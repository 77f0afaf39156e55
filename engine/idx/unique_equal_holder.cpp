#include "engine/idx/unique_equal_holder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/idx/entry_segments.h"
#include "engine/idx/index_entry.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value_ops/operate.h"

namespace tolvane::idx {
namespace {

constexpr std::uint32_t kBatch = 1000;

// Whether a value equal to `v` may lie under another key than its own.
bool meets_other_keys(const sql::Value& v) {
  return holds_number(v) || std::holds_alternative<sql::Strand>(v.variant()) ||
         std::holds_alternative<sql::Uuid>(v.variant()) || std::holds_alternative<sql::Thing>(v.variant()) ||
         std::holds_alternative<sql::Regex>(v.variant());
}

}  // namespace

Result<std::optional<sql::Thing>> unique_equal_holder(kvs::Transaction& tx, const IndexPlace& at,
                                                      std::span<const sql::Value> fd, const sql::Thing& rid) {
  if (fd.empty() || std::ranges::none_of(fd, meets_other_keys)) return std::nullopt;
  const std::size_t head = TRY(entry_head_size(at));
  for (EntrySegment& seg : TRY(first_column_equal_segments(at, fd.front()))) {
    // Read in batches: a regular expression reads every text of the index. The segment's keys are
    // moved into the range: those of a text near the record bound are held once each.
    std::optional<kvs::RangeCursor> range;
    if (seg.lower < seg.upper) range = kvs::RangeCursor{std::move(seg.lower), std::move(seg.upper)};
    while (range) {
      kvs::ScanBatch batch = TRY(tx.scan(*range, kBatch));
      range = std::move(batch.next);
      for (const auto& [k, v] : batch.pairs) {
        const std::vector<sql::Value> held = TRY(entry_key_values(head, k));
        if (!std::ranges::equal(held, fd, sql::value_equal)) continue;
        sql::Thing holder = TRY(index_entry_thing(v));
        if (holder != rid) return holder;
      }
    }
  }
  return std::nullopt;
}

}  // namespace tolvane::idx
