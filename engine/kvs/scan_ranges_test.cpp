// A walk over several ranges against a scan of each: random keys, ranges in any order, overlapping,
// repeated, empty and far apart, in read-only transactions (one iterator stepping or seeking) and
// in writable ones with writes of their own (each range scanned on its own).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace engine_kvs_scan_ranges_test {

namespace kvs = tolvane::kvs;
using tolvane::Result;

kvs::Key b(const std::string& s) { return kvs::Key(s.begin(), s.end()); }

std::string key_of(std::uint64_t n) { return fmt::format("k{:05}", n); }

// What scanning each range on its own hands over, range by range.
std::vector<std::string> scanned_one_by_one(kvs::Transaction& tx, const std::vector<kvs::RangeCursor>& ranges) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::vector<kvs::KeyVal> pairs = tx.get_range(ranges[i].begin, ranges[i].end).value();
    for (const kvs::KeyVal& pair : pairs) {
      out.push_back(fmt::format("{}:{}={}", i, std::string(pair.first.begin(), pair.first.end()),
                                std::string(pair.second.begin(), pair.second.end())));
    }
  }
  return out;
}

std::vector<std::string> walked(kvs::Transaction& tx, const std::vector<kvs::RangeCursor>& ranges) {
  std::vector<std::string> out;
  auto each = [&](std::size_t range, kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
    out.push_back(fmt::format("{}:{}={}", range, std::string(key.begin(), key.end()), std::string(val.begin(), val.end())));
    return {};
  };
  EXPECT_TRUE(tx.scan_ranges(ranges, each).has_value());
  return out;
}

TEST(ScanRanges, PropertyAgreesWithAScanOfEachRange) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    std::mt19937_64 rng(seed);
    const tolvane::test::TempDir dir;
    auto db = kvs::rocksdb::Db::open(dir.sub("db")).value();
    {
      kvs::Transaction tx = kvs::Transaction::begin(db, true).value();
      for (std::uint64_t n = 0; n < 2000; ++n) {
        if (rng() % 3 != 0) {
          ASSERT_TRUE(tx.set(b(key_of(n)), b(fmt::format("v{}", n))).has_value());
        }
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    std::vector<kvs::RangeCursor> ranges;
    for (int i = 0; i < 300; ++i) {
      // Mostly short ranges a few keys after the one before; some far, backwards, repeated or empty.
      const std::uint64_t at = ranges.empty() || rng() % 8 == 0 ? rng() % 2100 : 0;
      std::uint64_t begin = at;
      if (at == 0 && !ranges.empty()) {
        const std::string last(ranges.back().end.begin(), ranges.back().end.end());
        begin = std::stoull(last.substr(1, 5)) + rng() % 30;
      }
      const std::uint64_t end = rng() % 10 == 0 ? begin : begin + 1 + rng() % 6;
      ranges.push_back({b(key_of(begin)), b(key_of(end))});
      if (rng() % 20 == 0) ranges.push_back(ranges.back());
    }
    {
      kvs::Transaction tx = kvs::Transaction::begin(db, false).value();
      EXPECT_EQ(walked(tx, ranges), scanned_one_by_one(tx, ranges)) << "seed " << seed;
      ASSERT_TRUE(tx.cancel().has_value());
    }
    {
      // A writable transaction's own writes and deletes are in its walk.
      kvs::Transaction tx = kvs::Transaction::begin(db, true).value();
      for (int i = 0; i < 200; ++i) {
        const std::string k = key_of(rng() % 2100);
        if (rng() % 2 == 0) {
          ASSERT_TRUE(tx.set(b(k), b("own")).has_value());
        } else {
          ASSERT_TRUE(tx.del(b(k)).has_value());
        }
      }
      EXPECT_EQ(walked(tx, ranges), scanned_one_by_one(tx, ranges)) << "seed " << seed;
      ASSERT_TRUE(tx.cancel().has_value());
    }
  }
}

TEST(ScanRanges, AFailureOfTheVisitorEndsTheWalk) {
  const tolvane::test::TempDir dir;
  auto db = kvs::rocksdb::Db::open(dir.sub("db")).value();
  {
    kvs::Transaction tx = kvs::Transaction::begin(db, true).value();
    for (std::uint64_t n = 0; n < 10; ++n) ASSERT_TRUE(tx.set(b(key_of(n)), b("v")).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  kvs::Transaction tx = kvs::Transaction::begin(db, false).value();
  const std::vector<kvs::RangeCursor> ranges = {{b(key_of(0)), b(key_of(5))}, {b(key_of(5)), b(key_of(10))}};
  int seen = 0;
  auto each = [&](std::size_t, kvs::KeyRef, kvs::ValRef) -> Result<void> {
    if (++seen == 3) return tolvane::fail(tolvane::err::Ignore{});
    return {};
  };
  const Result<void> r = tx.scan_ranges(ranges, each);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<tolvane::err::Ignore>());
  EXPECT_EQ(seen, 3);
  ASSERT_TRUE(tx.cancel().has_value());
  // An ended transaction walks nothing.
  EXPECT_TRUE(tx.scan_ranges(ranges, each).error().is<tolvane::err::TxFinished>());
}

}  // namespace engine_kvs_scan_ranges_test
