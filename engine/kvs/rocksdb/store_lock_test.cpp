#include "engine/kvs/rocksdb/store_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/err/conversions.h"
#include "engine/kvs/rocksdb/db.h"
#include "testing/held_store_lock.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
namespace engine_kvs_rocksdb_store_lock_test {

// The look answers what an open would find: held where another process has the lock, free where
// nobody has it (a store never made, one closed, one whose holder let go), and it creates nothing.
TEST(StoreLock, TheLookAgreesWithTheOpenAndCreatesNothing) {
  test::TempDir dir;
  using Holder = std::unique_ptr<test::HeldStoreLock>;
  struct Case {
    const char* name;
    std::function<Holder(const std::string&)> make;
    bool held;
  };
  const Case cases[] = {
      {"never made", [](const std::string&) { return Holder(); }, false},
      {"made and closed",
       [](const std::string& path) {
         EXPECT_TRUE(Db::open(path).has_value());
         return Holder();
       },
       false},
      {"held by another process", [](const std::string& path) { return std::make_unique<test::HeldStoreLock>(path); },
       true},
      {"a lock file and no holder",
       [](const std::string& path) {
         auto gone = std::make_unique<test::HeldStoreLock>(path);
         gone->let_go();
         return gone;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.sub(c.name);
    const Holder holder = c.make(path);
    if (holder && c.held) ASSERT_TRUE(holder->holding());
    const bool existed = std::filesystem::exists(path);
    EXPECT_EQ(store_held_by_another_process(path), c.held);
    EXPECT_EQ(std::filesystem::exists(path), existed) << "the look creates nothing";
    // Asked twice, as a second look finds it: the first took nothing and let nothing go.
    EXPECT_EQ(store_held_by_another_process(path), c.held);
    {
      const auto opened = Db::open(path);
      EXPECT_EQ(!opened.has_value() && err::is_store_held(opened.error()), c.held);
    }  // closed here, before any later look
    if (holder) holder->let_go();
    if (c.held) {
      EXPECT_FALSE(store_held_by_another_process(path)) << "the holder let go";
      EXPECT_TRUE(Db::open(path).has_value());
    }
  }
}

}  // namespace engine_kvs_rocksdb_store_lock_test
}  // namespace tolvane::kvs::rocksdb
