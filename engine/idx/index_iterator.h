// IndexIterator: the record ids one plain or unique index access finds, pulled in batches.
//
//   PlainValue       the entries of one value          [values-prefix(v) 00, values-prefix(v) FF)
//   PlainInterval    the entries between two bounds    scanned in batches, exclusive ends dropped
//   PlainValueList   the entries of each listed value  value after value, never mixed in a batch
//   UniqueValue      the one key of a value            read once
//   UniqueInterval   the keys between two bounds       limit + 1 scanned: the extra key starts the
//                                                      next batch; the upper key is read last
//   UniqueValueList  the one key of each listed value  in list order, repeats kept
//   Segments         the entries of several key ranges  range after range, each entry of a
//                                                      filtered range tested by its value
//                                                      (entry_segments.h); a record met in an
//                                                      earlier range of a distinct list is skipped
//
// Each kind keeps its position between calls, so no key is read twice (but the extra key of a
// full UniqueInterval batch) and an exhausted iterator answers empty batches. An exclusive bound
// rejects at most one key in the iterator's life. A lookup value the key encoding refuses fails
// creation. The transaction lock is taken per scan or read (by Segments, once per batch), never
// between calls. One task at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/dbs/planner_calls.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// One end of an interval; the value NONE leaves that side open.
struct RangeBound {
  sql::Value value;
  bool inclusive = false;
  bool operator==(const RangeBound&) const = default;
};

// The scan state of an interval: [lower, upper), with the keys each exclusive end rejects once.
struct KeyInterval {
  kvs::Key lower;
  kvs::Key upper;
  std::optional<kvs::Key> excluded_lower;
  std::optional<kvs::Key> excluded_upper;
  bool operator==(const KeyInterval&) const = default;
  // Whether `key` is emitted; rejecting it uses up the exclusion that matched.
  bool accept_key(kvs::KeyRef key);
};

// Where the index lives: the selected namespace and database, and the definition.
struct IndexPlace {
  std::string_view ns;
  std::string_view db;
  const sql::DefineIndexStatement& ix;
};

namespace arms::index_iterator {
struct PlainValue {
  kvs::Key lower;
  kvs::Key upper;
  bool operator==(const PlainValue&) const = default;
};
struct PlainInterval {
  KeyInterval range;
  bool operator==(const PlainInterval&) const = default;
};
struct PlainValueList {
  std::deque<std::pair<kvs::Key, kvs::Key>> pending;
  std::optional<std::pair<kvs::Key, kvs::Key>> current;
  bool operator==(const PlainValueList&) const = default;
};
struct UniqueValue {
  std::optional<kvs::Key> key;
  bool operator==(const UniqueValue&) const = default;
};
struct UniqueInterval {
  KeyInterval range;
  bool done = false;
  bool operator==(const UniqueInterval&) const = default;
};
struct UniqueValueList {
  std::deque<kvs::Key> keys;
  bool operator==(const UniqueValueList&) const = default;
};
// One key range of a Segments list; entries of a filtered one must meet `from`..`to`.
struct SegmentScan {
  kvs::Key lower;
  kvs::Key upper;
  bool filtered = false;
  RangeBound from;
  RangeBound to;
  bool operator==(const SegmentScan&) const = default;
};
struct Segments {
  std::deque<SegmentScan> pending;  // the first is being read
  std::size_t head_size = 0;        // of the index's entry keys, where their values begin
  bool distinct = false;
  std::set<kvs::Val> seen;          // the record ids answered, when distinct
  bool operator==(const Segments&) const = default;
};
}  // namespace arms::index_iterator

class IndexIterator final : public dbs::IndexIterator {
 public:
  using PlainValue = arms::index_iterator::PlainValue;
  using PlainInterval = arms::index_iterator::PlainInterval;
  using PlainValueList = arms::index_iterator::PlainValueList;
  using UniqueValue = arms::index_iterator::UniqueValue;
  using UniqueInterval = arms::index_iterator::UniqueInterval;
  using UniqueValueList = arms::index_iterator::UniqueValueList;
  using Segments = arms::index_iterator::Segments;
  using State = std::variant<PlainValue, PlainInterval, PlainValueList, UniqueValue, UniqueInterval, UniqueValueList,
                             Segments>;

  static Result<IndexIterator> plain_value(const IndexPlace& at, const sql::Value& v);
  static Result<IndexIterator> plain_interval(const IndexPlace& at, const RangeBound& from, const RangeBound& to);
  static Result<IndexIterator> plain_value_list(const IndexPlace& at, const std::vector<sql::Value>& values);
  static Result<IndexIterator> unique_value(const IndexPlace& at, const sql::Value& v);
  static Result<IndexIterator> unique_interval(const IndexPlace& at, const RangeBound& from, const RangeBound& to);
  static Result<IndexIterator> unique_value_list(const IndexPlace& at, const std::vector<sql::Value>& values);
  // The entries of a plain or unique index equal to any of `values` (each record once), or
  // between two bounds, wherever their keys lie (entry_segments.h).
  static Result<IndexIterator> equal_values(const IndexPlace& at, const std::vector<sql::Value>& values);
  static Result<IndexIterator> interval(const IndexPlace& at, const RangeBound& from, const RangeBound& to);

  explicit IndexIterator(State state) : state_(std::move(state)) {}

  // At most `limit` record ids (a full UniqueInterval batch whose scan ran out may add the upper
  // key's record); empty once the iterator is used up.
  Result<std::vector<dbs::IndexHit>> next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) override;

  const State& state() const { return state_; }

 private:
  State state_;
};

// One (begin, end) range per value, for a plain index's value list; one key per value for a
// unique one. Repeated values give repeated ranges and keys.
Result<std::vector<std::pair<kvs::Key, kvs::Key>>> union_ranges(const IndexPlace& at,
                                                                const std::vector<sql::Value>& values);
Result<std::vector<kvs::Key>> unique_union_keys(const IndexPlace& at, const std::vector<sql::Value>& values);

// The record ids stored under scanned entries, in scan order.
Result<std::vector<dbs::IndexHit>> index_values_to_things(const std::vector<kvs::KeyVal>& pairs);

}  // namespace tolvane::idx
