#include "engine/dbs/held_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <memory>
#include <type_traits>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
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

// A key's `how`: what its word tells of its value beside another key of the same place.
// The first three order by their words alone, as the value order does.
enum How : std::uint8_t {
  kExact,   // the word orders it among values with exact words (NONE, NULL, a flag: its value)
  kInteger, // an integer: its value, offset so that the words order as the numbers
  kFloat,   // a float: its total order (-0 as 0), which numbers of that kind compare by
  kPrefix,  // a text: its first eight bytes, big-endian and padded with zeros; different words
            // order as the texts, equal ones tell nothing
  kValue,   // nothing: the values are compared
};

std::uint64_t float_word(double d) {
  if (d == 0) d = 0.0;  // -0 meets 0
  const auto x = std::bit_cast<std::int64_t>(d);
  const std::int64_t total = x ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(x >> 63) >> 1);
  return static_cast<std::uint64_t>(total) ^ (std::uint64_t{1} << 63);
}

std::uint64_t prefix_word(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < 8; ++k) w = w << 8 | (k < s.size() ? static_cast<std::uint8_t>(s[k]) : 0);
  return w;
}

}  // namespace

HeldRows::HeldRows(const sql::Orders* orders, bool whole) : orders_(orders), whole_(whole) {
  if (orders_ == nullptr) return;
  std::uint32_t parts = 0;
  slot_.reserve(orders_->orders.size());
  for (std::size_t i = 0; i < orders_->orders.size(); ++i) {
    const sql::Order& o = orders_->orders[i];
    if (i < 32 && fields_only(o)) fields_ |= std::uint32_t{1} << i;
    slot_.push_back(o.random ? static_cast<std::uint32_t>(draws_per_row_++) : parts++);
  }
}
HeldRows::HeldRows(HeldRows&&) noexcept = default;
HeldRows& HeldRows::operator=(HeldRows&&) noexcept = default;
HeldRows::~HeldRows() = default;

namespace {

// Room for `more` elements at the end of `v`, in the steps push_back would take: the pushes that
// follow cannot fail.
template <class T>
void room_for(std::vector<T>& v, std::size_t more) {
  if (v.size() + more > v.capacity()) v.reserve(std::max(2 * v.capacity(), v.size() + more));
}

// Lets go of `v`'s memory, not only of its elements (`v = {}` keeps the block).
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

}  // namespace

void HeldRows::add(sql::Value value) {
  if (!turned_ && past_share()) turn();
  // Everything that may be refused first, so that a refusal leaves the rows as they were.
  room_for(draws_, draws_per_row_);
  if (turned_) {
    room_for(rows_, 1);
    Row row = row_of(value);
    rows_.push_back(std::move(row));
  } else {
    room_for(values_, 1);
    values_.push_back(std::move(value));
  }
  for (std::size_t d = 0; d < draws_per_row_; ++d) draws_.push_back(order_random_unit());
}

namespace {
// No count set: SIZE_MAX.
thread_local std::size_t t_stored_from = SIZE_MAX;
}  // namespace

ScopedHeldRowsStoredFrom::ScopedHeldRowsStoredFrom(std::size_t first) : outer_(t_stored_from) { t_stored_from = first; }
ScopedHeldRowsStoredFrom::~ScopedHeldRowsStoredFrom() { t_stored_from = outer_; }

bool HeldRows::past_share() const {
  if (values_.size() >= t_stored_from) return true;
  if (whole_) return false;
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  return account != nullptr && account->held() > static_cast<std::int64_t>(account->limit() / kDecodedShareOfBudget);
}

void HeldRows::turn() {
  std::vector<Row> rows;
  rows.reserve(values_.capacity());  // so that the list goes on growing in the steps it took
  try {
    for (sql::Value& v : values_) rows.push_back(row_of(v));
  } catch (...) {
    // Refused: each row kept as it came goes back to its place (a stored one never left it).
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].bytes.empty()) values_[r] = std::move(rows[r].keys.back());
    }
    throw;
  }
  rows_ = std::move(rows);
  release(values_);
  turned_ = true;
}

HeldRows::Row HeldRows::row_of(sql::Value& value) {
  Row row;
  const auto as_it_came = [&] {
    row.keys.reserve(1);
    row.keys.push_back(std::move(value));
    return std::move(row);
  };
  scratch_.clear();
  if (!sql::stored::value_revisioned_write(value, scratch_)) return as_it_came();  // held as it is
  // A row is kept stored only when its bytes and the parts its sort compares take less than its
  // value: a row that is mostly one long text, sorted by it, is held as it came. Each part's own
  // place is not counted: the row keeps a place per ORDER BY item either way. A part the value
  // holds as it is (a path of fields reaching it through objects) is weighed where it lies and
  // copied only for a row that is kept stored.
  const std::uint64_t stored = scratch_.size();
  const std::uint64_t weighed_to = 2 * stored + sizeof(sql::Value);
  std::uint64_t keys_held = 0;
  const auto weigh = [&](const sql::Value& part) {
    const std::uint64_t size = sql::held_size_up_to(part, weighed_to);
    keys_held += size > sizeof(sql::Value) ? size - sizeof(sql::Value) : 0;
  };
  std::array<const sql::Value*, 32> reached_at{};  // the bare parts reached, by item
  if (orders_ != nullptr) {
    row.keys.reserve(orders_->orders.size() - draws_per_row_);
    for (std::size_t i = 0; i < orders_->orders.size(); ++i) {
      const sql::Order& o = orders_->orders[i];
      if (o.random) continue;
      bool missing = false;
      const sql::Value* reached = (fields_ >> i & 1) != 0 ? reach(value, o.order.parts, missing) : nullptr;
      if (reached != nullptr || missing) {
        row.bare |= std::uint32_t{1} << i;
        if (missing) row.absent |= std::uint32_t{1} << i;
        if (reached != nullptr) weigh(*reached);
        reached_at[i] = reached;
        row.keys.emplace_back();  // filled below, if the row is kept stored
      } else {
        row.keys.push_back(sql::value_compare_key_at_path(value, o.order.parts));
        weigh(row.keys.back());
      }
    }
  }
  if (!sql::held_size_exceeds(value, stored + keys_held)) {
    row = Row{};
    return as_it_came();
  }
  for (std::size_t i = 0; i < reached_at.size(); ++i) {
    if (reached_at[i] != nullptr) row.keys[slot_[i]] = *reached_at[i];
  }
  // One block of the row's own size: the scratch buffer grows once and serves every row.
  row.bytes.assign(scratch_.begin(), scratch_.end());
  return row;
}

HeldRows::Compared HeldRows::compared(std::uint32_t r, std::size_t i) const {
  const sql::Order& o = orders_->orders[i];
  Compared c;
  c.row = r;
  if (stored(r)) {
    const Row& row = rows_[r];
    const std::uint32_t bit = i < 32 ? std::uint32_t{1} << i : 0;
    c.at = &row.keys[slot_[i]];
    if ((row.bare & bit) != 0) c.kind = (row.absent & bit) != 0 ? Compared::Kind::Absent : Compared::Kind::Reached;
    return c;
  }
  const sql::Value& v = value(r);
  c.at = &v;
  if ((fields_ >> i & 1) == 0) return c;
  bool missing = false;
  if (const sql::Value* reached = reach(v, o.order.parts, missing)) {
    c.at = reached;
    c.kind = Compared::Kind::Reached;
  } else if (missing) {
    c.kind = Compared::Kind::Absent;
  }
  return c;
}

std::partial_ordering HeldRows::compare(const Compared& a, const Compared& b, std::size_t i) const {
  const sql::Order& o = orders_->orders[i];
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
    if (!stored(c.row)) return value(c.row);
    made = objects_around(o.order.parts, c.kind == Kind::Reached ? c.at : nullptr);
    return made;
  };
  return sql::value_compare_at_path(whole(a, made_a), whole(b, made_b), o.order.parts, o.collate, o.numeric);
}

// A key's place is 0 for a row without the path's first field (which goes before every row that
// has it) and 1 + the variant's index for a value reached, where values of different kinds order
// by their kinds' places (two texts alone meet the text orders, and only as texts). The place says
// nothing for an item where some row is compared whole along its path: there every pair is
// compared on its values.
HeldRows::Key HeldRows::key(std::uint32_t r, std::size_t i) const {
  const sql::Order& o = orders_->orders[i];
  Key k;
  k.row = r;
  if (o.random) {
    k.how = kFloat;
    k.word = float_word(draws_[r * draws_per_row_ + slot_[i]]);
    return k;
  }
  const Compared c = compared(r, i);
  if (c.kind == Compared::Kind::Absent) {
    k.how = kExact;
    return k;
  }
  k.how = kValue;
  if (c.kind == Compared::Kind::Whole) return k;
  const sql::Value& v = *c.at;
  k.place = static_cast<std::uint8_t>(1 + v.index());
  if (std::holds_alternative<sql::Value::None>(v.variant()) || std::holds_alternative<sql::Value::Null>(v.variant())) {
    k.how = kExact;
  } else if (const bool* b = std::get_if<bool>(&v.variant())) {
    k.how = kExact;
    k.word = *b ? 1 : 0;
  } else if (const auto* n = std::get_if<sql::Number>(&v.variant())) {
    if (const auto* x = std::get_if<std::int64_t>(n)) {
      k.how = kInteger;
      k.word = static_cast<std::uint64_t>(*x) ^ (std::uint64_t{1} << 63);
    } else if (const auto* f = std::get_if<double>(n)) {
      k.how = kFloat;
      k.word = float_word(*f);
    }
  } else if (const auto* s = std::get_if<sql::Strand>(&v.variant()); s != nullptr && !o.collate && !o.numeric) {
    k.how = kPrefix;
    k.word = prefix_word(s->value);
  }
  return k;
}

std::partial_ordering HeldRows::compare_keys(const Key& a, const Key& b, std::size_t i, bool by_values) const {
  if (!by_values) {
    if (a.place != b.place) return a.place <=> b.place;
    if (a.how == b.how && a.how < kPrefix) return a.word <=> b.word;
    if (a.how == kPrefix && b.how == kPrefix && a.word != b.word) return a.word <=> b.word;
  }
  const Compared x = compared(a.row, i);
  const Compared y = compared(b.row, i);
  // Two texts reached, compared by their bytes: as the value order compares them, without its walk.
  if (!by_values && a.how == kPrefix && b.how == kPrefix) {
    return std::string_view(std::get<sql::Strand>(x.at->variant()).value) <=>
           std::string_view(std::get<sql::Strand>(y.at->variant()).value);
  }
  return compare(x, y, i);
}

void HeldRows::sort() {
  const std::size_t n = size();
  if (orders_ == nullptr || n < 2) return;
  const std::size_t items = orders_->orders.size();
  if (items == 0) return;
  // Each item's key of each row, taken out once: the first item's in the sorted places, the
  // others' in one block by row; the rows are then moved once, into their order. An item whose
  // every key has an exact word, of one `how` per place, is ordered by place and word alone.
  std::vector<Key> first;
  first.reserve(n);
  std::vector<Key> rest;
  rest.reserve(n * (items - 1));
  std::vector<std::uint8_t> by_values(items, 0);
  std::vector<std::uint8_t> by_words(items, 1);
  constexpr std::size_t kPlaces = 1 + sql::Value::kVariantCount;
  std::vector<std::uint8_t> how_at(items * kPlaces, kValue);
  for (std::size_t r = 0; r < n; ++r) {
    const auto at = static_cast<std::uint32_t>(r);
    for (std::size_t i = 0; i < items; ++i) {
      const Key k = key(at, i);
      if (k.how == kValue && k.place == 0) by_values[i] = 1;  // compared whole along its path
      std::uint8_t& how = how_at[i * kPlaces + k.place];
      if (k.how >= kPrefix || (how != kValue && how != k.how)) by_words[i] = 0;
      how = k.how;
      if (i == 0) {
        first.push_back(k);
      } else {
        rest.push_back(k);
      }
    }
  }
  const auto by_place_and_word = [](const Key& l, const Key& g) {
    return l.place != g.place ? std::partial_ordering(l.place <=> g.place) : std::partial_ordering(l.word <=> g.word);
  };
  const sql::Order& head = orders_->orders.front();
  if (items == 1 && by_words[0] != 0) {
    // One item of exact words: the comparison is two integers' at most.
    if (head.random || head.direction) {
      sql::stable_sort_by(first, [](const Key& a, const Key& b) { return a.place != b.place ? a.place < b.place : a.word < b.word; });
    } else {
      sql::stable_sort_by(first, [](const Key& a, const Key& b) { return a.place != b.place ? a.place > b.place : a.word > b.word; });
    }
    permute(first);
    return;
  }
  const auto before = [&](const Key& a, const Key& b) {
    for (std::size_t i = 0; i < items; ++i) {
      const sql::Order& o = orders_->orders[i];
      const Key& x = i == 0 ? a : rest[a.row * (items - 1) + i - 1];
      const Key& y = i == 0 ? b : rest[b.row * (items - 1) + i - 1];
      const bool values = by_values[i] != 0;
      const Key& l = o.random || o.direction ? x : y;
      const Key& g = o.random || o.direction ? y : x;
      // The words of two numbers, flags or NONEs of one kind decide here; anything else is asked.
      const std::partial_ordering r = by_words[i] != 0 ? by_place_and_word(l, g)
                                      : !values && l.place == g.place && l.how == g.how && l.how < kPrefix
                                          ? std::partial_ordering(l.word <=> g.word)
                                          : compare_keys(l, g, i, values);
      if (r == std::partial_ordering::less) return true;
      if (r == std::partial_ordering::greater) return false;
    }
    return false;
  };
  sql::stable_sort_by(first, before);
  release(rest);
  permute(first);
}

namespace {

// `to`, left empty by a move, made again from `from`, which is left empty: a value's own move
// assignment guards against the value it replaces holding what it is given, which here it cannot.
template <class T>
void move_into_moved(T& to, T& from) noexcept {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  std::destroy_at(&to);
  std::construct_at(&to, std::move(from));
}

}  // namespace

void HeldRows::permute(std::vector<Key>& order) {
  // Place k takes row order[k].row: each cycle of the permutation is walked once, in place, each
  // row moved with its draws.
  const auto walk = [&](auto& list) {
    std::vector<double> draws(draws_per_row_);
    const auto draws_of = [&](std::size_t r) { return draws_.begin() + static_cast<std::ptrdiff_t>(r * draws_per_row_); };
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (order[k].row == k) continue;
      auto held = std::move(list[k]);
      std::copy_n(draws_of(k), draws_per_row_, draws.begin());
      std::size_t at = k;
      while (order[at].row != k) {
        const std::size_t from = order[at].row;
        move_into_moved(list[at], list[from]);
        std::copy_n(draws_of(from), draws_per_row_, draws_of(at));
        order[at].row = static_cast<std::uint32_t>(at);
        at = from;
      }
      move_into_moved(list[at], held);
      std::copy_n(draws.begin(), draws_per_row_, draws_of(at));
      order[at].row = static_cast<std::uint32_t>(at);
    }
  };
  if (turned_) {
    walk(rows_);
  } else {
    walk(values_);
  }
}

void HeldRows::keep_first(std::size_t n) {
  if (n >= size()) return;
  if (turned_) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(n), rows_.end());
  } else {
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(n), values_.end());
  }
  draws_.resize(n * draws_per_row_);
}

Result<sql::Value> HeldRows::take(std::size_t at) {
  if (!turned_) {
    sql::Value v = std::move(values_[at]);
    values_[at] = sql::Value{};
    return v;
  }
  Row row = std::move(rows_[at]);
  rows_[at] = Row{};
  if (row.bytes.empty()) return std::move(row.keys.back());
  return sql::stored::value_from_stored_slice(row.bytes);
}

Result<void> HeldRows::hand_on(std::vector<sql::Value>& out, std::size_t from, std::size_t to) {
  if (to > size()) to = size();
  if (from > to) from = to;
  if (!turned_ && out.empty() && 2 * (to - from) >= values_.size()) {
    // Most of the rows, as they came: the others let go of, and the list of rows becomes the
    // answer's.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(to), values_.end());
    values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(from));
    out.swap(values_);
  } else {
    if (from < to) out.reserve(out.size() + (to - from));
    for (std::size_t i = from; i < to; ++i) out.push_back(TRY(take(i)));
  }
  release(values_);
  release(rows_);
  release(draws_);
  return {};
}

}  // namespace tolvane::dbs
