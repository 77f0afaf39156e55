// The byte types of the key-value layer: encoded storage keys, stored values, range cursors and
// scan batches. Plain values; no storage library types appear here.
//
// Key order is the store's default comparator: unsigned bytes over the common length, then the
// shorter key first, which is exactly std::vector<std::uint8_t>'s operator<. Every range is
// [begin, end).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/err/result.h"

namespace tolvane::kvs {

using Key = std::vector<std::uint8_t>;  // an encoded storage key, owned
using Val = std::vector<std::uint8_t>;  // a stored value, owned
using KeyRef = std::span<const std::uint8_t>;
using ValRef = std::span<const std::uint8_t>;
using KeyVal = std::pair<Key, Val>;

// Ten bytes: an 8-byte big-endian counter and two zero bytes; orders change-feed entries.
using Versionstamp = std::array<std::uint8_t, 10>;

// The counter of a versionstamp: its first eight bytes, big-endian; the last two play no part.
inline std::uint64_t versionstamp_counter(const Versionstamp& vs) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < 8; ++i) n = (n << 8) | vs[i];
  return n;
}

// What callers ask for when they begin a transaction. The store offers only optimistic
// transactions, so the adapter takes no notice of it.
enum class LockMode : std::uint8_t { Pessimistic = 0, Optimistic = 1 };

// How an open writable transaction that is released without commit or cancel is reported.
enum class CheckLevel : std::uint8_t { Trace = 0, Warn = 1 };

// The part of a key range still to be read.
struct RangeCursor {
  Key begin;  // inclusive
  Key end;    // exclusive
  friend bool operator==(const RangeCursor&, const RangeCursor&) = default;
};

// One batch of a range read: the pairs in ascending key order, and the rest of the range when the
// batch came back full (its begin is then the last key with one 0x00 byte appended, the smallest
// key after it).
struct ScanBatch {
  std::vector<KeyVal> pairs;
  std::optional<RangeCursor> next;
};

// What a scan calls for each pair it hands over in place: the key and value live in the store's
// memory for the call only. A failure ends the scan and is its answer. It refers to the callable
// it was made from, which must outlive it (a scan's caller passes a local one); copies are cheap.
class PairVisitor {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PairVisitor>)
  PairVisitor(F& each)  // NOLINT: made at the call from the callable itself
      : target_(&each), call_([](void* target, KeyRef key, ValRef val) -> Result<void> {
          return (*static_cast<F*>(target))(key, val);
        }) {}
  Result<void> operator()(KeyRef key, ValRef val) const { return call_(target_, key, val); }

 private:
  void* target_;
  Result<void> (*call_)(void*, KeyRef, ValRef);
};

// What a read of several keys calls for each key, in the order asked: its position and its value
// in the store's memory for the call only, or nothing when the key is absent. Like PairVisitor it
// refers to the callable it was made from.
class ValueVisitor {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, ValueVisitor>)
  ValueVisitor(F& each)  // NOLINT: made at the call from the callable itself
      : target_(&each), call_([](void* target, std::size_t at, std::optional<ValRef> val) -> Result<void> {
          return (*static_cast<F*>(target))(at, val);
        }) {}
  Result<void> operator()(std::size_t at, std::optional<ValRef> val) const { return call_(target_, at, val); }

 private:
  void* target_;
  Result<void> (*call_)(void*, std::size_t, std::optional<ValRef>);
};

// What a walk over several ranges calls for each pair: the place of its range among those asked,
// then the key and value in the store's memory for the call only. Like PairVisitor it refers to the
// callable it was made from.
class RangePairVisitor {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, RangePairVisitor>)
  RangePairVisitor(F& each)  // NOLINT: made at the call from the callable itself
      : target_(&each), call_([](void* target, std::size_t range, KeyRef key, ValRef val) -> Result<void> {
          return (*static_cast<F*>(target))(range, key, val);
        }) {}
  Result<void> operator()(std::size_t range, KeyRef key, ValRef val) const { return call_(target_, range, key, val); }

 private:
  void* target_;
  Result<void> (*call_)(void*, std::size_t, KeyRef, ValRef);
};

}  // namespace tolvane::kvs
