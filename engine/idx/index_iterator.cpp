/*
 * Reads the record ids that a plain or unique index holds for a value, a list of values or a
 * range, in batches. Each factory turns its values and bounds into keys or key ranges, kept in one
 * alternative of `state_`; the store is read only in `next_batch`, which picks the branch for that
 * alternative and uses up its state as it goes. An empty batch tells the caller that reading is
 * over, so branches that reject entries scan on until they have a hit or run out.
 */
#include "engine/idx/index_iterator.h"

#include <algorithm>
#include <ranges>

#include "engine/idx/entry_segments.h"
#include "engine/idx/index_entry.h"
#include "engine/key/index.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {
namespace {

// A NONE value stands for a missing bound, so the range then runs to that end of the index.
bool bound_open(const RangeBound& b) { return std::holds_alternative<sql::Value::None>(b.value.variant()); }

Result<kvs::Key> iter_values_begin(const IndexPlace& at, const sql::Value& v) {
  const sql::Value fd[] = {v};
  return key::key_index_values_prefix(at.ns, at.db, at.ix.what.value, at.ix.name.value, fd);
}

Result<kvs::Key> iter_values_end(const IndexPlace& at, const sql::Value& v) {
  const sql::Value fd[] = {v};
  return key::key_index_values_suffix(at.ns, at.db, at.ix.what.value, at.ix.name.value, fd);
}

Result<kvs::Key> iter_unique_key(const IndexPlace& at, const sql::Value& v) {
  const sql::Value fd[] = {v};
  return index_entry_key(at.ns, at.db, at.ix, fd, nullptr);
}

Result<kvs::Key> iter_index_begin(const IndexPlace& at) {
  return key::key_index_prefix(at.ns, at.db, at.ix.what.value, at.ix.name.value);
}

Result<kvs::Key> iter_index_end(const IndexPlace& at) {
  return key::key_index_suffix(at.ns, at.db, at.ix.what.value, at.ix.name.value);
}

KeyInterval iter_interval(kvs::Key lower, kvs::Key upper, const RangeBound& from, const RangeBound& to) {
  KeyInterval r{.lower = std::move(lower), .upper = std::move(upper), .excluded_lower = {}, .excluded_upper = {}};
  if (!from.inclusive) r.excluded_lower = r.lower;
  if (!to.inclusive) r.excluded_upper = r.upper;
  return r;
}

Result<std::vector<kvs::KeyVal>> iter_scan(kvs::SharedTransaction& txn, const kvs::Key& lower,
                                           const kvs::Key& upper, std::uint32_t limit) {
  // Bounds that cross or meet, as in `v > 9 AND v < 5`, are answered empty here without a store
  // scan.
  if (!(lower < upper)) return std::vector<kvs::KeyVal>{};
  auto g = txn.lock();
  auto batch = TRY(g->scan(kvs::RangeCursor{.begin = lower, .end = upper}, limit));
  return std::move(batch.pairs);
}

// Appending a zero byte gives the smallest key greater than `key`, so a scan starting there
// neither repeats it nor skips a neighbour.
kvs::Key iter_after(const kvs::Key& key) {
  kvs::Key next = key;
  next.push_back(0x00);
  return next;
}

// The record ids of the next entries, read from the store's bytes in place.
Result<std::vector<dbs::IndexHit>> scan_and_advance(kvs::SharedTransaction& txn, kvs::Key& lower,
                                                    const kvs::Key& upper, std::uint32_t limit) {
  std::vector<dbs::IndexHit> out;
  if (!(lower < upper)) return out;
  out.reserve(std::min<std::uint32_t>(limit, 1000));
  kvs::Key last;
  auto each = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    out.emplace_back(TRY(index_entry_thing(val)), std::nullopt);
    last.assign(key.begin(), key.end());
    return {};
  };
  std::optional<kvs::RangeCursor> rest;
  bool writable = false;
  {
    auto g = txn.lock();
    rest = TRY(g->scan_in_place(kvs::RangeCursor{.begin = lower, .end = upper}, limit, each));
    writable = g->is_writable();
  }
  // In a writable transaction an exhausted range stays open just after the last key read, so
  // entries written there later are still found by the next call.
  if (!rest && !writable) {
    // The range ran out within this batch, and nothing can add to it in a read-only transaction:
    // the next call answers empty without another store scan.
    lower = upper;
  } else if (!out.empty()) {
    last.push_back(0x00);  // the smallest key after it
    lower = std::move(last);
  }
  return out;
}

}  // namespace

// The call changes the interval: an excluded key is forgotten after its first match, as a forward
// scan meets a key once, and later keys skip that comparison.
bool KeyInterval::accept_key(kvs::KeyRef key) {
  const auto same = [&](const kvs::Key& k) { return std::ranges::equal(k, key); };
  if (excluded_lower && same(*excluded_lower)) {
    excluded_lower.reset();
    return false;
  }
  if (excluded_upper && same(*excluded_upper)) {
    excluded_upper.reset();
    return false;
  }
  return true;
}

Result<std::vector<std::pair<kvs::Key, kvs::Key>>> union_ranges(const IndexPlace& at,
                                                                const std::vector<sql::Value>& values) {
  std::vector<std::pair<kvs::Key, kvs::Key>> out;
  out.reserve(values.size());
  for (const sql::Value& v : values) out.emplace_back(TRY(iter_values_begin(at, v)), TRY(iter_values_end(at, v)));
  return out;
}

Result<std::vector<kvs::Key>> unique_union_keys(const IndexPlace& at, const std::vector<sql::Value>& values) {
  std::vector<kvs::Key> out;
  out.reserve(values.size());
  for (const sql::Value& v : values) out.push_back(TRY(iter_unique_key(at, v)));
  return out;
}

Result<std::vector<dbs::IndexHit>> index_values_to_things(const std::vector<kvs::KeyVal>& pairs) {
  std::vector<dbs::IndexHit> out;
  out.reserve(pairs.size());
  for (const auto& [k, v] : pairs) out.emplace_back(TRY(index_entry_thing(v)), std::nullopt);
  return out;
}

Result<IndexIterator> IndexIterator::plain_value(const IndexPlace& at, const sql::Value& v) {
  return IndexIterator(PlainValue{.lower = TRY(iter_values_begin(at, v)), .upper = TRY(iter_values_end(at, v))});
}

Result<IndexIterator> IndexIterator::plain_interval(const IndexPlace& at, const RangeBound& from,
                                                    const RangeBound& to) {
  // The scan bounds themselves leave out the excluded values: `v > 5 AND v <= 9` runs from the end
  // of the entries of 5 to the end of those of 9, while `v >= 5 AND v < 9` runs from the beginning
  // of those of 5 to the beginning of those of 9.
  kvs::Key lower = bound_open(from)  ? TRY(iter_index_begin(at))
                   : from.inclusive ? TRY(iter_values_begin(at, from.value))
                                    : TRY(iter_values_end(at, from.value));
  kvs::Key upper = bound_open(to)  ? TRY(iter_index_end(at))
                   : to.inclusive ? TRY(iter_values_end(at, to.value))
                                  : TRY(iter_values_begin(at, to.value));
  return IndexIterator(PlainInterval{iter_interval(std::move(lower), std::move(upper), from, to)});
}

Result<IndexIterator> IndexIterator::plain_value_list(const IndexPlace& at, const std::vector<sql::Value>& values) {
  auto ranges = TRY(union_ranges(at, values));
  PlainValueList s{.pending = {std::make_move_iterator(ranges.begin()), std::make_move_iterator(ranges.end())},
                   .current = {}};
  // The first range becomes `current` now, since `next_batch` takes an empty `current` as the end;
  // an empty list is thus finished from the start.
  if (!s.pending.empty()) {
    s.current = std::move(s.pending.front());
    s.pending.pop_front();
  }
  return IndexIterator(std::move(s));
}

Result<IndexIterator> IndexIterator::unique_value(const IndexPlace& at, const sql::Value& v) {
  return IndexIterator(UniqueValue{.key = TRY(iter_unique_key(at, v))});
}

Result<IndexIterator> IndexIterator::unique_interval(const IndexPlace& at, const RangeBound& from,
                                                     const RangeBound& to) {
  // A unique entry's key carries no record id, so a bound is the very key of its entry whether
  // inclusive or not; `accept_key` later drops an excluded one.
  kvs::Key lower = bound_open(from) ? TRY(iter_index_begin(at)) : TRY(iter_unique_key(at, from.value));
  kvs::Key upper = bound_open(to) ? TRY(iter_index_end(at)) : TRY(iter_unique_key(at, to.value));
  return IndexIterator(UniqueInterval{.range = iter_interval(std::move(lower), std::move(upper), from, to)});
}

Result<IndexIterator> IndexIterator::unique_value_list(const IndexPlace& at, const std::vector<sql::Value>& values) {
  auto keys = TRY(unique_union_keys(at, values));
  return IndexIterator(UniqueValueList{.keys = {std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end())}});
}

namespace {

void segments_push(IndexIterator::Segments& s, std::vector<EntrySegment> segments, const RangeBound& from,
                   const RangeBound& to) {
  for (EntrySegment& seg : segments) {
    s.pending.push_back(arms::index_iterator::SegmentScan{
        .lower = std::move(seg.lower), .upper = std::move(seg.upper), .filtered = seg.filtered, .from = from, .to = to});
  }
}

// The next entries of the segments, at most `limit`; empty once every segment is read. A segment
// is done when a scan answers fewer entries than asked.
Result<std::vector<dbs::IndexHit>> segments_next(kvs::SharedTransaction& txn, IndexIterator::Segments& s,
                                                 std::uint32_t limit) {
  std::vector<dbs::IndexHit> out;
  if (s.pending.empty()) return out;
  auto g = txn.lock();
  while (!s.pending.empty() && out.size() < limit) {
    auto& seg = s.pending.front();
    std::vector<kvs::KeyVal> pairs;
    // Only the missing hits are asked for: with a limit of 10 and 7 found, 3. The no-limit marker
    // is passed on whole, since subtracting from it would turn it into an ordinary limit.
    const std::uint32_t ask = limit == kvs::Transaction::kNoLimit ? limit : limit - static_cast<std::uint32_t>(out.size());
    if (seg.lower < seg.upper) {
      auto batch = TRY(g->scan(kvs::RangeCursor{.begin = seg.lower, .end = seg.upper}, ask));
      pairs = std::move(batch.pairs);
    }
    const EntryCondition cond{seg.from, seg.to};
    for (auto& [k, v] : pairs) {
      if (seg.filtered && !TRY(entry_value_meets(s.head_size, k, cond))) continue;
      // The stored bytes are the encoded record id, so they identify a record across entries,
      // segments and batches; a record whose list holds two of the searched values comes once.
      if (s.distinct && !s.seen.insert(v).second) continue;
      out.emplace_back(TRY(index_entry_thing(v)), std::nullopt);
    }
    // The count compared is that of the scan, before filtering, so rejected entries do not end a
    // segment early; an empty key range gives no pairs and is dropped here too.
    if (pairs.size() < ask) {
      s.pending.pop_front();
    } else {
      seg.lower = iter_after(pairs.back().first);
    }
  }
  return out;
}

}  // namespace

// Entries of different values can lead to the same record, hence `distinct`; each value is posed
// as a closed range from itself to itself.
Result<IndexIterator> IndexIterator::equal_values(const IndexPlace& at, const std::vector<sql::Value>& values) {
  Segments s{.pending = {}, .head_size = TRY(entry_head_size(at)), .distinct = true, .seen = {}};
  for (const sql::Value& v : values) {
    const RangeBound same{v, true};
    segments_push(s, TRY(equal_segments(at, v)), same, same);
  }
  return IndexIterator(std::move(s));
}

// Duplicates are kept: a record with two list elements inside the range can be answered twice.
Result<IndexIterator> IndexIterator::interval(const IndexPlace& at, const RangeBound& from, const RangeBound& to) {
  Segments s{.pending = {}, .head_size = TRY(entry_head_size(at)), .distinct = false, .seen = {}};
  segments_push(s, TRY(range_segments(at, from, to)), from, to);
  return IndexIterator(std::move(s));
}

Result<std::vector<dbs::IndexHit>> IndexIterator::next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) {
  // Without this return a unique interval could loop for ever: with a limit of 0 the first key
  // read already counts as the one too many, and the scan restarts from it with no hit.
  if (limit == 0) return std::vector<dbs::IndexHit>{};
  if (auto* s = std::get_if<Segments>(&state_)) return segments_next(txn, *s, limit);
  if (auto* s = std::get_if<PlainValue>(&state_)) return scan_and_advance(txn, s->lower, s->upper, limit);
  if (auto* s = std::get_if<PlainInterval>(&state_)) {
    // A scan whose keys were all rejected goes on: an empty batch would end the caller's reading.
    while (true) {
      const auto pairs = TRY(iter_scan(txn, s->range.lower, s->range.upper, limit));
      if (pairs.empty()) return std::vector<dbs::IndexHit>{};
      s->range.lower = iter_after(pairs.back().first);
      std::vector<dbs::IndexHit> out;
      for (const auto& [k, v] : pairs)
        if (s->range.accept_key(k)) out.emplace_back(TRY(index_entry_thing(v)), std::nullopt);
      if (!out.empty()) return out;
    }
  }
  if (auto* s = std::get_if<PlainValueList>(&state_)) {
    // A range is left only when a scan of it comes back empty, so a batch holds entries of a
    // single value and may stay below `limit` while others are pending.
    while (s->current) {
      auto batch = TRY(scan_and_advance(txn, s->current->first, s->current->second, limit));
      if (!batch.empty()) return batch;
      s->current.reset();
      if (!s->pending.empty()) {
        s->current = std::move(s->pending.front());
        s->pending.pop_front();
      }
    }
    return std::vector<dbs::IndexHit>{};
  }
  if (auto* s = std::get_if<UniqueValue>(&state_)) {
    std::vector<dbs::IndexHit> out;
    if (!s->key) return out;
    const kvs::Key key = std::move(*s->key);
    // Moving the key out leaves the optional set, so it is reset by hand; that makes the next call
    // answer empty.
    s->key.reset();
    std::optional<kvs::Val> held;
    {
      auto g = txn.lock();
      held = TRY(g->get(key));
    }
    if (held) out.emplace_back(TRY(index_entry_thing(*held)), std::nullopt);
    return out;
  }
  if (auto* s = std::get_if<UniqueInterval>(&state_)) {
    std::vector<dbs::IndexHit> out;
    if (s->done) return out;
    auto g = txn.lock();
    while (true) {
      std::vector<kvs::KeyVal> pairs;
      if (s->range.lower < s->range.upper) {
        // One key more than asked: when it comes, it is where the next batch starts.
        const std::uint32_t ask = limit == kvs::Transaction::kNoLimit ? limit : limit + 1;
        auto batch = TRY(g->scan(kvs::RangeCursor{.begin = s->range.lower, .end = s->range.upper}, ask));
        pairs = std::move(batch.pairs);
      }
      // Counts down to the extra key, in 64 bits so that adding one cannot overflow. With `v > 5`,
      // entries 5, 6 and 7 and a limit of 1, the first scan brings 5 and 6: 5 is rejected and 6
      // becomes `lower`. As nothing was found, a second scan brings 6 and 7, answers 6 and leaves
      // 7 for the next batch.
      std::uint64_t n = std::uint64_t{limit} + 1;
      bool full = false;
      for (auto& [k, v] : pairs) {
        if (--n == 0) {
          s->range.lower = std::move(k);
          full = true;
          break;
        }
        if (s->range.accept_key(k)) out.emplace_back(TRY(index_entry_thing(v)), std::nullopt);
      }
      if (!full) break;
      // A full scan whose keys were all rejected goes on: an empty batch would end the reading.
      if (!out.empty()) return out;
    }
    // The upper key itself is no part of any scan: an inclusive end is read on its own.
    if (s->range.lower <= s->range.upper && s->range.accept_key(s->range.upper)) {
      // Reached also when both bounds are one value and the scan was skipped: `v >= 5 AND v <= 5`
      // is answered by this read alone.
      if (auto held = TRY(g->get(s->range.upper))) out.emplace_back(TRY(index_entry_thing(*held)), std::nullopt);
    }
    // Without this mark the next call would read the upper key again.
    s->done = true;
    return out;
  }
  auto& s = std::get<UniqueValueList>(state_);
  std::vector<dbs::IndexHit> out;
  auto g = txn.lock();
  // Keys without an entry add nothing and the loop moves on, so an empty batch comes only once the
  // list is used up; hits follow the order of the values.
  while (!s.keys.empty() && out.size() < limit) {
    const kvs::Key key = std::move(s.keys.front());
    s.keys.pop_front();
    if (auto held = TRY(g->get(key))) out.emplace_back(TRY(index_entry_thing(*held)), std::nullopt);
  }
  return out;
}

}  // namespace tolvane::idx
