// Test helper: one of two stores a property test runs the same work on, opened in a folder of a
// temporary directory, with its whole key space read out for comparing the two.
//
// Threads: one caller at a time.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/query_store.h"
#include "testing/temp_dir.h"

namespace tolvane::test {

struct StoreTwin {
  StoreTwin(TempDir& dir, const char* name) : db(kvs::rocksdb::Db::open(dir.sub(name)).value()), store(db) {}

  // Every key and value, in key order, as one comparable list.
  std::vector<std::pair<kvs::Key, kvs::Val>> pairs() const {
    std::vector<std::pair<kvs::Key, kvs::Val>> out;
    auto tx = kvs::Transaction::begin(db, false).value();
    auto each = [&](kvs::KeyRef k, kvs::ValRef v) -> Result<void> {
      out.emplace_back(kvs::Key(k.begin(), k.end()), kvs::Val(v.begin(), v.end()));
      return {};
    };
    const kvs::RangeCursor all{kvs::Key{0x00}, kvs::Key(8, 0xFF)};
    EXPECT_TRUE(tx.scan_in_place(all, kvs::Transaction::kNoLimit, each).has_value());
    (void)tx.cancel();
    return out;
  }

  std::shared_ptr<kvs::rocksdb::Db> db;
  QueryStore store;
};

}  // namespace tolvane::test
