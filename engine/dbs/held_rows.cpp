#include "engine/dbs/held_rows.h"

#include <compare>
#include <random>
#include <utility>

#include "engine/rt/memory_account.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/built_size.h"
#include "engine/sql/value_ops/compare_path.h"
#include "engine/util/random.h"

namespace tolvane::dbs {

double order_random_unit() {
  thread_local std::mt19937_64 generator(util::random_u64());
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

namespace {

// The one field an ORDER BY item's path names, where it names nothing else.
const sql::Ident* one_field(const sql::Order& o) {
  if (o.order.parts.size() != 1) return nullptr;
  const auto* f = std::get_if<sql::Part::Field>(&o.order.parts.front());
  return f != nullptr ? &f->name : nullptr;
}

}  // namespace

HeldRows::HeldRows(const sql::Orders* orders) : orders_(orders) {}
HeldRows::HeldRows(HeldRows&&) noexcept = default;
HeldRows& HeldRows::operator=(HeldRows&&) noexcept = default;
HeldRows::~HeldRows() = default;

void HeldRows::add(sql::Value value) {
  Row row;
  // One place per ORDER BY item, then the value while the row is kept as it came: a RAND() item's
  // draw; the others' parts are taken only for a row kept in its stored form, and a row kept as it
  // came is compared on its value itself.
  row.keys.reserve((orders_ != nullptr ? orders_->orders.size() : 0) + 1);
  if (orders_ != nullptr) {
    for (const sql::Order& o : orders_->orders) {
      row.keys.emplace_back(o.random ? sql::Value(sql::Number(order_random_unit())) : sql::Value{});
    }
  }
  if (!compact_ && past_share()) {
    compact_ = true;
    for (Row& held : rows_) compact(held);
  }
  row.keys.push_back(std::move(value));
  if (compact_) compact(row);
  rows_.push_back(std::move(row));
}

bool HeldRows::past_share() {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  return account != nullptr && account->held() > static_cast<std::int64_t>(account->limit() / kDecodedShareOfBudget);
}

void HeldRows::compact(Row& row) {
  if (!row.bytes.empty()) return;
  const sql::Value& value = row.keys.back();
  scratch_.clear();
  if (!sql::stored::value_revisioned_write(value, scratch_)) return;  // held as it is
  // A row is kept stored only when its bytes and the parts its sort compares take less than its
  // value: a row that is mostly one long text, sorted by it, is held as it came. Each part's own
  // place is not counted: the row keeps a place per ORDER BY item either way.
  const std::uint64_t stored = scratch_.size();
  std::vector<sql::Value> keys(row.keys.begin(), row.keys.end() - 1);
  std::uint64_t keys_held = 0;
  std::uint32_t bare = 0;
  std::uint32_t absent = 0;
  if (orders_ != nullptr) {
    const auto* object = std::get_if<sql::Object>(&value.variant());
    for (std::size_t i = 0; i < orders_->orders.size(); ++i) {
      const sql::Order& o = orders_->orders[i];
      if (o.random) continue;
      const sql::Ident* field = one_field(o);
      if (object != nullptr && field != nullptr && i < 32) {
        bare |= std::uint32_t{1} << i;
        const auto at = object->entries.find(field->value);
        if (at == object->entries.end()) {
          absent |= std::uint32_t{1} << i;
        } else {
          keys[i] = at->second;
        }
      } else {
        keys[i] = sql::value_compare_key_at_path(value, o.order.parts);
      }
      const std::uint64_t part = sql::held_size_up_to(keys[i], 2 * stored + sizeof(sql::Value));
      keys_held += part > sizeof(sql::Value) ? part - sizeof(sql::Value) : 0;
    }
  }
  if (!sql::held_size_exceeds(value, stored + keys_held)) return;
  // One block of the row's own size: the scratch buffer grows once and serves every row.
  row.bytes.assign(scratch_.begin(), scratch_.end());
  row.keys = std::move(keys);
  row.bare = bare;
  row.absent = absent;
}

std::partial_ordering HeldRows::compare(const Row& a, const Row& b, std::size_t i, const sql::Order& o) {
  const std::uint32_t bit = i < 32 ? std::uint32_t{1} << i : 0;
  const bool bare_a = (a.bare & bit) != 0;
  const bool bare_b = (b.bare & bit) != 0;
  if (bare_a && bare_b) {
    // Two objects along one field: the one that has it goes after; both: their values compared.
    const bool has_a = (a.absent & bit) == 0;
    const bool has_b = (b.absent & bit) == 0;
    if (has_a && has_b) return sql::value_compare_at_path(a.keys[i], b.keys[i], {}, o.collate, o.numeric);
    return has_a ? std::partial_ordering::greater : has_b ? std::partial_ordering::less : std::partial_ordering::equivalent;
  }
  if (!bare_a && !bare_b) return sql::value_compare_at_path(a.key(i), b.key(i), o.order.parts, o.collate, o.numeric);
  // A bare part beside a whole value: its one-field object again, for this comparison.
  const auto object_of = [&](const Row& r) {
    sql::Object out;
    if ((r.absent & bit) == 0) out.entries.try_emplace(one_field(o)->value, r.keys[i]);
    return sql::Value(std::move(out));
  };
  if (bare_a) return sql::value_compare_at_path(object_of(a), b.key(i), o.order.parts, o.collate, o.numeric);
  return sql::value_compare_at_path(a.key(i), object_of(b), o.order.parts, o.collate, o.numeric);
}

void HeldRows::sort() {
  if (orders_ == nullptr || rows_.size() < 2) return;
  const sql::Orders& orders = *orders_;
  sql::stable_sort_by(rows_, [&orders](const Row& a, const Row& b) {
    for (std::size_t i = 0; i < orders.orders.size(); ++i) {
      const sql::Order& o = orders.orders[i];
      std::partial_ordering r = std::partial_ordering::equivalent;
      if (o.random) {
        r = sql::value_partial_cmp(a.keys[i], b.keys[i]);
      } else if (o.direction) {
        r = compare(a, b, i, o);
      } else {
        r = compare(b, a, i, o);
      }
      if (r == std::partial_ordering::less) return true;
      if (r == std::partial_ordering::greater) return false;
    }
    return false;
  });
}

void HeldRows::keep_first(std::size_t n) {
  if (n < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(n), rows_.end());
}

Result<sql::Value> HeldRows::take(std::size_t at) {
  Row row = std::move(rows_[at]);
  rows_[at] = Row{};
  if (row.bytes.empty()) return std::move(row.keys.back());
  return sql::stored::value_from_stored_slice(row.bytes);
}

Result<void> HeldRows::hand_on(std::vector<sql::Value>& out, std::size_t from, std::size_t to) {
  if (to > rows_.size()) to = rows_.size();
  if (from < to) out.reserve(out.size() + (to - from));
  for (std::size_t i = from; i < to; ++i) out.push_back(TRY(take(i)));
  return {};
}

}  // namespace tolvane::dbs
