#include "engine/dbs/held_rows.h"

#include <compare>
#include <cstdint>
#include <random>
#include <span>
#include <variant>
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

// Whether an ORDER BY item's path names fields alone.
bool fields_only(const sql::Order& o) {
  if (o.random || o.order.parts.empty()) return false;
  for (const sql::Part& p : o.order.parts) {
    if (!std::holds_alternative<sql::Part::Field>(p)) return false;
  }
  return true;
}

// Where a path of fields leads through `v`: the value reached through objects alone; null with
// `absent` where `v` is an object without the first field; null otherwise (a step meets no object
// or a later field is missing), where only the walk of both values answers.
const sql::Value* reach(const sql::Value& v, std::span<const sql::Part> path, bool& absent) {
  absent = false;
  const sql::Value* at = &v;
  for (std::size_t k = 0; k < path.size(); ++k) {
    const auto* object = std::get_if<sql::Object>(&at->variant());
    if (object == nullptr) return nullptr;
    const auto found = object->entries.find(std::get<sql::Part::Field>(path[k]).name.value);
    if (found == object->entries.end()) {
      absent = k == 0;
      return nullptr;
    }
    at = &found->second;
  }
  return at;
}

// The objects along a path of fields around `reached` (none at all for an absent part): the value
// a bare part stands for, for a comparison with a row compared whole.
sql::Value objects_around(std::span<const sql::Part> path, const sql::Value* reached) {
  if (reached == nullptr) return sql::Value(sql::Object{});
  sql::Value out = *reached;
  for (std::size_t k = path.size(); k-- > 0;) {
    sql::Object o;
    o.entries.try_emplace(std::get<sql::Part::Field>(path[k]).name.value, std::move(out));
    out = sql::Value(std::move(o));
  }
  return out;
}

}  // namespace

HeldRows::HeldRows(const sql::Orders* orders) : orders_(orders) {
  if (orders_ == nullptr) return;
  for (std::size_t i = 0; i < orders_->orders.size(); ++i) {
    const sql::Order& o = orders_->orders[i];
    if (i < 32 && fields_only(o)) fields_ |= std::uint32_t{1} << i;
  }
}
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

namespace {
// No count set: SIZE_MAX.
thread_local std::size_t t_stored_from = SIZE_MAX;
}  // namespace

ScopedHeldRowsStoredFrom::ScopedHeldRowsStoredFrom(std::size_t first) : outer_(t_stored_from) { t_stored_from = first; }
ScopedHeldRowsStoredFrom::~ScopedHeldRowsStoredFrom() { t_stored_from = outer_; }

bool HeldRows::past_share() const {
  if (rows_.size() >= t_stored_from) return true;
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  return account != nullptr && account->held() > static_cast<std::int64_t>(account->limit() / kDecodedShareOfBudget);
}

void HeldRows::compact(Row& row) {
  if (!row.bytes.empty()) return;
  const sql::Value& value = row.value();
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
    for (std::size_t i = 0; i < orders_->orders.size(); ++i) {
      const sql::Order& o = orders_->orders[i];
      if (o.random) continue;
      bool missing = false;
      const sql::Value* reached = (fields_ >> i & 1) != 0 ? reach(value, o.order.parts, missing) : nullptr;
      if (reached != nullptr || missing) {
        bare |= std::uint32_t{1} << i;
        if (missing) absent |= std::uint32_t{1} << i;
        if (reached != nullptr) keys[i] = *reached;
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

HeldRows::Compared HeldRows::compared(std::uint32_t r, std::size_t i) const {
  const Row& row = rows_[r];
  const sql::Order& o = orders_->orders[i];
  Compared c;
  c.row = r;
  if (o.random) {
    c.at = &row.keys[i];
    return c;
  }
  if (!row.bytes.empty()) {
    const std::uint32_t bit = i < 32 ? std::uint32_t{1} << i : 0;
    c.at = &row.keys[i];
    if ((row.bare & bit) != 0) c.kind = (row.absent & bit) != 0 ? Compared::Kind::Absent : Compared::Kind::Reached;
    return c;
  }
  c.at = &row.value();
  if ((fields_ >> i & 1) == 0) return c;
  bool missing = false;
  if (const sql::Value* reached = reach(row.value(), o.order.parts, missing)) {
    c.at = reached;
    c.kind = Compared::Kind::Reached;
  } else if (missing) {
    c.kind = Compared::Kind::Absent;
  }
  return c;
}

std::partial_ordering HeldRows::compare(const Compared& a, const Compared& b, std::size_t i) const {
  const sql::Order& o = orders_->orders[i];
  if (o.random) return sql::value_partial_cmp(*a.at, *b.at);
  using Kind = Compared::Kind;
  if (a.kind != Kind::Whole && b.kind != Kind::Whole) {
    // Two objects along one path of fields: the one without its first field goes first; both with
    // it: the values reached compared.
    if (a.kind == Kind::Reached && b.kind == Kind::Reached) {
      return sql::value_compare_at_path(*a.at, *b.at, {}, o.collate, o.numeric);
    }
    return a.kind == Kind::Reached   ? std::partial_ordering::greater
           : b.kind == Kind::Reached ? std::partial_ordering::less
                                     : std::partial_ordering::equivalent;
  }
  // A part beside a row compared whole: each as a whole value (a row kept as it came is its value;
  // a stored bare part stands for the objects along its path, made again for this comparison).
  sql::Value made_a;
  sql::Value made_b;
  const auto whole = [&](const Compared& c, sql::Value& made) -> const sql::Value& {
    if (c.kind == Kind::Whole) return *c.at;
    const Row& row = rows_[c.row];
    if (row.bytes.empty()) return row.value();
    made = objects_around(o.order.parts, c.kind == Kind::Reached ? c.at : nullptr);
    return made;
  };
  return sql::value_compare_at_path(whole(a, made_a), whole(b, made_b), o.order.parts, o.collate, o.numeric);
}

void HeldRows::sort() {
  if (orders_ == nullptr || rows_.size() < 2) return;
  const std::size_t items = orders_->orders.size();
  if (items == 0) return;
  // What each item compares of each row, taken out once: the first item's in the sorted places,
  // the others' in one block by row; the rows are then moved once, into their order.
  std::vector<Compared> first;
  first.reserve(rows_.size());
  std::vector<Compared> rest;
  rest.reserve(rows_.size() * (items - 1));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const auto at = static_cast<std::uint32_t>(r);
    first.push_back(compared(at, 0));
    for (std::size_t i = 1; i < items; ++i) rest.push_back(compared(at, i));
  }
  const auto before = [&](const Compared& a, const Compared& b) {
    for (std::size_t i = 0; i < items; ++i) {
      const sql::Order& o = orders_->orders[i];
      const Compared& x = i == 0 ? a : rest[a.row * (items - 1) + i - 1];
      const Compared& y = i == 0 ? b : rest[b.row * (items - 1) + i - 1];
      const std::partial_ordering r = o.random || o.direction ? compare(x, y, i) : compare(y, x, i);
      if (r == std::partial_ordering::less) return true;
      if (r == std::partial_ordering::greater) return false;
    }
    return false;
  };
  sql::stable_sort_by(first, before);
  // Place k takes row first[k].row: each cycle of the permutation is walked once, in place.
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (first[k].row == k) continue;
    Row held = std::move(rows_[k]);
    std::size_t at = k;
    while (first[at].row != k) {
      const std::size_t from = first[at].row;
      rows_[at] = std::move(rows_[from]);
      first[at].row = static_cast<std::uint32_t>(at);
      at = from;
    }
    rows_[at] = std::move(held);
    first[at].row = static_cast<std::uint32_t>(at);
  }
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
