#include "engine/kvs/rocksdb/db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/tuning.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
namespace engine_kvs_rocksdb_db_test {

TEST(StoreTuning, SettingsHaveTheirFixedValues) {
  EXPECT_EQ(storage_keep_log_file_num(), 20u);
  EXPECT_EQ(storage_max_write_buffer_number(), 32);
  EXPECT_EQ(storage_write_buffer_size(), 268435456u);
  EXPECT_EQ(storage_write_buffer_size(), 268435456u);
  EXPECT_EQ(storage_target_file_size_base(), 536870912u);
  EXPECT_EQ(storage_min_write_buffer_number_to_merge(), 4);
  EXPECT_TRUE(storage_enable_pipelined_writes());
  EXPECT_TRUE(storage_enable_blob_files());
  EXPECT_EQ(storage_min_blob_size(), 4096u);
  EXPECT_EQ(storage_occ_lock_buckets(), 1024u);
  EXPECT_EQ(storage_block_cache_size(), 134217728u);
  const unsigned hw = std::thread::hardware_concurrency();
  EXPECT_EQ(storage_thread_count(), hw == 0 ? 1 : static_cast<std::int32_t>(hw));
  EXPECT_EQ(storage_thread_count(), storage_thread_count());
}

TEST(StoreOpen, CreatesAMissingDirectoryAndReopensIt) {
  test::TempDir dir;
  const std::string path = dir.sub("fresh");
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    EXPECT_EQ((*db)->path(), path);
  }
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(Db::open(path).has_value());
}

TEST(StoreOpen, FailuresAreErrors) {
  test::TempDir dir;
  const std::string file = dir.sub("plain-file");
  std::ofstream(file) << "not a store";
  const auto on_file = Db::open(file);
  ASSERT_FALSE(on_file.has_value());
  EXPECT_EQ(on_file.error().kind(), EngineErrorKind::Tx);
  EXPECT_TRUE(on_file.error().to_string().starts_with("There was a problem with a datastore transaction: "));

  const auto with_nul = Db::open(std::string_view("a\0b", 3));
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error().kind(), EngineErrorKind::Ds);
}

TEST(StoreErrors, LibraryTextsAreReadAsLossyUtf8) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {"Resource busy: ", "Resource busy: "},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},        // a cut sequence is one replacement
      {"end\xE2\x82", "end\xEF\xBF\xBD"},          // cut off by the end of the text
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong: each byte stands alone
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  EXPECT_EQ(store_error("IO error: \xFF").to_string(),
            "There was a problem with a datastore transaction: IO error: \xEF\xBF\xBD");
  EXPECT_EQ(store_error(nullptr), EngineError(err::Tx{""}));
}

}  // namespace engine_kvs_rocksdb_db_test
}  // namespace tolvane::kvs::rocksdb
