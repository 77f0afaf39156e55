// The versionstamp counters of Transaction: each database keeps the last versionstamp it issued
// under D "!vs", and the node agent records which one was current at every second under the
// database's timestamp entries (key/ts.h).
//
//   counter value := count:u64-big-endian 0x00 0x00      (a Versionstamp)
#include <algorithm>
#include <tuple>

#include "engine/key/database.h"
#include "engine/key/decode.h"
#include "engine/key/ts.h"
#include "engine/kvs/transaction.h"

namespace tolvane::kvs {

namespace {

constexpr std::size_t kCountBytes = 8;

Versionstamp versionstamp_of(std::uint64_t count) {
  Versionstamp vs{};
  for (std::size_t i = 0; i < kCountBytes; ++i) {
    vs[i] = static_cast<std::uint8_t>(count >> (8 * (kCountBytes - 1 - i)));
  }
  return vs;
}

Result<std::uint64_t> count_of(const Val& stored) {
  if (stored.size() != std::tuple_size_v<Versionstamp>) return fail(err::Ds{"could not convert slice to array"});
  if (stored[kCountBytes] != 0 || stored[kCountBytes + 1] != 0) {
    return fail(err::CorruptedVersionstampInKey{err::VersionstampError{}});
  }
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < kCountBytes; ++i) count = (count << 8) | stored[i];
  return count;
}

}  // namespace

Result<Versionstamp> Transaction::next_versionstamp(KeyRef key) {
  if (is_done()) return fail(err::TxFinished{});
  std::optional<Val> stored = TRY(get(key));
  std::uint64_t count = 0;
  if (stored) count = TRY(count_of(*stored));
  // Wraps at 2^64, which no database reaches at one step per write and second.
  const Versionstamp vs = versionstamp_of(count + 1);
  TRY(set(key, vs));
  return vs;
}

Result<Versionstamp> Transaction::set_timestamp_for_versionstamp(std::uint64_t ts, std::string_view ns,
                                                                 std::string_view db) {
  const Key counter = TRY((key::DatabaseVersionstamp{ns, db}.encode()));
  const Versionstamp vs = TRY(next_versionstamp(counter));
  const Key begin = TRY((key::Ts{ns, db, ts}.encode()));
  const Key end = TRY(key::key_ts_suffix(ns, db));
  // Only entries from ts on are read: normally none.
  const std::vector<KeyVal> later = TRY(get_range(begin, end, kNoLimit));
  if (!later.empty()) {
    const key::Ts latest = TRY(key::ts_key_read(later.back().first));
    if (latest.ts >= ts) return fail(err::Internal{"ts is less than or equal to the latest ts"});
  }
  TRY(set(begin, vs));
  return vs;
}

}  // namespace tolvane::kvs
