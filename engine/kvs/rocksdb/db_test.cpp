#include "engine/kvs/rocksdb/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <rocksdb/c.h>
#include <rocksdb/db.h>
#include <rocksdb/env.h>
#include <rocksdb/file_system.h>
#include <rocksdb/filter_policy.h>
#include <rocksdb/options.h>
#include <rocksdb/perf_level.h>
#include <rocksdb/table.h>
#include <rocksdb/utilities/options_util.h>

#include "engine/err/conversions.h"
#include "engine/kvs/transaction.h"

#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/store_file_system.h"
#include "engine/kvs/rocksdb/tuning.h"
#include "testing/held_store_lock.h"
#include "testing/open_store_copy.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
namespace engine_kvs_rocksdb_db_test {

TEST(StoreTuning, SettingsHaveTheirFixedValues) {
  EXPECT_EQ(storage_keep_log_file_num(), 20u);
  EXPECT_EQ(storage_max_write_buffer_number(), 3);
  EXPECT_EQ(storage_write_buffer_size(), 8388608u);
  EXPECT_EQ(storage_write_buffer_size(), 8388608u);
  EXPECT_EQ(storage_target_file_size_base(), 536870912u);
  EXPECT_EQ(storage_min_write_buffer_number_to_merge(), 1);
  EXPECT_EQ(storage_write_buffer_memory_bound(), 50331648u);
  EXPECT_TRUE(storage_enable_pipelined_writes());
  EXPECT_TRUE(storage_enable_blob_files());
  EXPECT_EQ(storage_min_blob_size(), 4096u);
  EXPECT_EQ(storage_occ_lock_buckets(), 1024u);
  EXPECT_EQ(storage_block_cache_size(), 134217728u);
  EXPECT_EQ(storage_memtable_bloom_ratio(), 0.01);
  EXPECT_EQ(storage_table_filter_bits_per_key(), 10.0);
  EXPECT_FALSE(storage_last_level_filters());
  EXPECT_TRUE(storage_mmap_reads());
  EXPECT_FALSE(storage_preallocate_files());
  EXPECT_TRUE(storage_background_file_removal());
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

// A store whose lock another process holds (a second copy of the app on the same profile) or
// another open in this process holds is refused with words that say so and name the directory;
// once the holder lets go it opens.
TEST(StoreOpen, AHeldStoreSaysItIsHeld) {
  test::TempDir dir;
  const std::string path = dir.sub("held");
  const std::string expected_start = std::string(err::kStoreHeld) + "only one copy of the app may open `" + path +
                                     "` at a time; close the other one and try again (IO error: ";
  {
    test::HeldStoreLock other(path);
    ASSERT_TRUE(other.holding());
    const auto refused = Db::open(path);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(err::is_store_held(refused.error())) << refused.error().debug();
    EXPECT_TRUE(refused.error().get_if<err::Tx>()->text.starts_with(expected_start)) << refused.error().debug();
    other.let_go();
    EXPECT_TRUE(Db::open(path).has_value());
  }
  auto first = Db::open(path);
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  const auto second = Db::open(path);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(err::is_store_held(second.error())) << second.error().debug();
  EXPECT_TRUE(second.error().get_if<err::Tx>()->text.starts_with(expected_start)) << second.error().debug();
  // Other failures keep the library's text alone.
  const std::string file = dir.sub("plain-file");
  std::ofstream(file) << "not a store";
  const auto on_file = Db::open(file);
  ASSERT_FALSE(on_file.has_value());
  EXPECT_FALSE(err::is_store_held(on_file.error())) << on_file.error().debug();
}

TEST(StoreFileSystem, NamesTheOptionsRecordAndNothingElse) {
  struct Case {
    std::string_view path;
    bool record;
  };
  const Case cases[] = {
      {"/s/OPTIONS-000016", true},
      {"/s/OPTIONS-000015.dbtmp", true},
      {"OPTIONS-7", true},
      {"/s/OPTIONS-", false},
      {"/s/OPTIONS-.dbtmp", false},
      {"/s/OPTIONS-12x", false},
      {"/s/OPTIONS-12.dbtmp.old", false},
      {"/s/000014.dbtmp", false},  // CURRENT's temporary file
      {"/s/CURRENT", false},
      {"/s/MANIFEST-000014", false},
      {"/s/000031.log", false},
      {"/s/000027.sst", false},
      {"/s/000028.blob", false},
      {"/OPTIONS-000016/CURRENT", false},
      {"/s/LOG", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_options_record(c.path), c.record) << c.path;
}

// A file system that counts, by kind of file, the syncs that reach it.
struct CountingFileSystem : ::rocksdb::FileSystemWrapper {
  std::map<std::string, int> syncs;  // file kind → syncs of files of that kind
  std::map<std::string, int> directory_syncs;  // the file a directory sync follows the rename of ("" for others)
  std::mutex mu;

  CountingFileSystem() : FileSystemWrapper(::rocksdb::FileSystem::Default()) {}
  const char* Name() const override { return "CountingFileSystem"; }

  static std::string kind(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.starts_with("OPTIONS-")) return "options";
    if (name.starts_with("MANIFEST-")) return "manifest";
    if (name == "CURRENT" || name.ends_with(".dbtmp")) return "current";  // the file and its temporary one
    return std::filesystem::path(name).extension().string();
  }
  void count(std::map<std::string, int>& into, const std::string& what) {
    std::lock_guard g(mu);
    ++into[what];
  }

  struct File : ::rocksdb::FSWritableFileOwnerWrapper {
    CountingFileSystem* fs;
    std::string what;
    File(std::unique_ptr<::rocksdb::FSWritableFile> f, CountingFileSystem* owner, std::string k)
        : FSWritableFileOwnerWrapper(std::move(f)), fs(owner), what(std::move(k)) {}
    ::rocksdb::IOStatus Sync(const ::rocksdb::IOOptions& o, ::rocksdb::IODebugContext* d) override {
      fs->count(fs->syncs, what);
      return FSWritableFileOwnerWrapper::Sync(o, d);
    }
    ::rocksdb::IOStatus Fsync(const ::rocksdb::IOOptions& o, ::rocksdb::IODebugContext* d) override {
      fs->count(fs->syncs, what);
      return FSWritableFileOwnerWrapper::Fsync(o, d);
    }
  };
  struct Directory : ::rocksdb::FSDirectoryWrapper {
    CountingFileSystem* fs;
    Directory(std::unique_ptr<::rocksdb::FSDirectory> d, CountingFileSystem* owner)
        : FSDirectoryWrapper(std::move(d)), fs(owner) {}
    ::rocksdb::IOStatus Fsync(const ::rocksdb::IOOptions& o, ::rocksdb::IODebugContext* d) override {
      fs->count(fs->directory_syncs, "");
      return FSDirectoryWrapper::Fsync(o, d);
    }
    ::rocksdb::IOStatus FsyncWithDirOptions(const ::rocksdb::IOOptions& o, ::rocksdb::IODebugContext* d,
                                            const ::rocksdb::DirFsyncOptions& why) override {
      const bool renamed = why.reason == ::rocksdb::DirFsyncOptions::kFileRenamed;
      fs->count(fs->directory_syncs, renamed ? kind(why.renamed_new_name) : "");
      return FSDirectoryWrapper::FsyncWithDirOptions(o, d, why);
    }
  };

  ::rocksdb::IOStatus NewWritableFile(const std::string& path, const ::rocksdb::FileOptions& o,
                                      std::unique_ptr<::rocksdb::FSWritableFile>* r,
                                      ::rocksdb::IODebugContext* d) override {
    auto s = FileSystemWrapper::NewWritableFile(path, o, r, d);
    if (s.ok()) *r = std::make_unique<File>(std::move(*r), this, kind(path));
    return s;
  }
  ::rocksdb::IOStatus NewDirectory(const std::string& path, const ::rocksdb::IOOptions& o,
                                   std::unique_ptr<::rocksdb::FSDirectory>* r, ::rocksdb::IODebugContext* d) override {
    auto s = FileSystemWrapper::NewDirectory(path, o, r, d);
    if (s.ok()) *r = std::make_unique<Directory>(std::move(*r), this);
    return s;
  }
};

// Through the store's file system, an open, a synced write, a flush and a second open ask the disk
// for every sync a restart depends on (the manifest, CURRENT and the directory after its rename,
// the log, the table and blob files) and for none of the options record's; the record is still
// written whole, and what was written reads back after the reopen.
TEST(StoreFileSystem, SyncsWhatARestartReadsAndNotTheOptionsRecord) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  auto counting = std::make_shared<CountingFileSystem>();
  const std::unique_ptr<::rocksdb::Env> env = ::rocksdb::NewCompositeEnv(std::make_shared<StoreFileSystem>(counting));
  ::rocksdb::Options o;
  o.env = env.get();
  o.create_if_missing = true;
  o.enable_blob_files = true;
  o.min_blob_size = 4096;
  const std::string large(5000, 'b');
  for (const bool reopened : {false, true}) {
    ::rocksdb::DB* raw = nullptr;
    ASSERT_TRUE(::rocksdb::DB::Open(o, path, &raw).ok());
    std::unique_ptr<::rocksdb::DB> db(raw);
    if (!reopened) {
      ::rocksdb::WriteOptions synced;
      synced.sync = true;
      ASSERT_TRUE(db->Put(synced, "small", "s").ok());
      ASSERT_TRUE(db->Put(synced, "large", large).ok());
      ASSERT_TRUE(db->Flush({}).ok());
    } else {
      std::string got;
      ASSERT_TRUE(db->Get({}, "small", &got).ok());
      EXPECT_EQ(got, "s");
      ASSERT_TRUE(db->Get({}, "large", &got).ok());
      EXPECT_EQ(got, large);
    }
    ASSERT_TRUE(db->Close().ok());
  }
  for (const char* kind : {"manifest", "current", ".log", ".sst", ".blob"}) {
    EXPECT_GT(counting->syncs[kind], 0) << kind;
  }
  EXPECT_GE(counting->directory_syncs["current"], 2);  // one an open
  EXPECT_EQ(counting->syncs["options"], 0);
  EXPECT_EQ(counting->directory_syncs["options"], 0);

  ::rocksdb::ConfigOptions config;
  config.env = env.get();
  ::rocksdb::DBOptions read_back;
  std::vector<::rocksdb::ColumnFamilyDescriptor> families;
  ASSERT_TRUE(::rocksdb::LoadLatestOptions(config, path, &read_back, &families).ok());
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].options.min_blob_size, 4096u);
}

// The options record an open writes (unsynced) is whole once the store is open, and names the
// store's fixed tuning.
TEST(StoreOpen, WritesAWholeOptionsRecord) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  ::rocksdb::ConfigOptions config;
  ::rocksdb::DBOptions read_back;
  std::vector<::rocksdb::ColumnFamilyDescriptor> families;
  ASSERT_TRUE(::rocksdb::LoadLatestOptions(config, path, &read_back, &families).ok());
  EXPECT_EQ(read_back.keep_log_file_num, storage_keep_log_file_num());
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].options.write_buffer_size, storage_write_buffer_size());
  EXPECT_EQ(families[0].options.min_blob_size, storage_min_blob_size());
  EXPECT_TRUE(read_back.allow_mmap_reads);
  EXPECT_TRUE(families[0].options.optimize_filters_for_hits);
  const auto* table = families[0].options.table_factory->GetOptions<::rocksdb::BlockBasedTableOptions>();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->filter_policy, nullptr);
  EXPECT_STREQ(table->filter_policy->CompatibilityName(), "rocksdb.BuiltinBloomFilter");
}

// A store whose table files were written with the library's default blocks (binary search only,
// before the blocks carried a hash index, and no key filter) reads the same through the store's
// open, by key and by range, also beside files written after it (with both).
TEST(StoreOpen, ReadsTableFilesWrittenWithoutTheBlockHashIndex) {
  test::TempDir dir;
  const std::string path = dir.sub("older");
  const auto key_of = [](int i) { return "k" + std::to_string(1000 + i); };
  {
    ::rocksdb::Options o;
    o.create_if_missing = true;
    ::rocksdb::DB* raw = nullptr;
    ASSERT_TRUE(::rocksdb::DB::Open(o, path, &raw).ok());
    std::unique_ptr<::rocksdb::DB> old(raw);
    for (int i = 0; i < 500; i += 2) ASSERT_TRUE(old->Put({}, key_of(i), "old" + std::to_string(i)).ok());
    ASSERT_TRUE(old->Flush({}).ok());
  }
  const auto bytes = [](const std::string& s) { return Key(s.begin(), s.end()); };
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 1; i < 500; i += 2) ASSERT_TRUE(tx.set(bytes(key_of(i)), bytes("new" + std::to_string(i))).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  auto db = Db::open(path);  // the second half is flushed from the log into a file of the new form
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  for (const bool write : {false, true}) {
    Transaction tx = Transaction::begin(*db, write).value();
    for (int i = 0; i < 500; ++i) {
      const auto got = tx.get(bytes(key_of(i)));
      ASSERT_TRUE(got.has_value() && got->has_value()) << key_of(i);
      EXPECT_EQ(std::string((*got)->begin(), (*got)->end()), (i % 2 == 0 ? "old" : "new") + std::to_string(i));
    }
    EXPECT_FALSE(tx.get(bytes("k0999")).value().has_value());
    const auto all = tx.get_range(bytes("k"), bytes("l")).value();
    ASSERT_EQ(all.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)].first, bytes(key_of(i)));
    (void)tx.cancel();
  }
}

// Keys spread over many table files (each open's writes flushed by its close into a file of their
// own, the first ones compacted into a level below), some set again or deleted in later files: a
// read of each key, present or not, answers what a model of every write holds. The files above
// the last level answer through their key filters, the last level's without one.
TEST(StoreOpen, ReadsEveryKeyAcrossFilteredTableFilesAsWritten) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  std::mt19937 draw(20261229);
  std::map<int, std::string> model;
  const auto key_of = [](int i) {
    const std::string text = "f" + std::to_string(100000 + i);
    return Key(text.begin(), text.end());
  };
  constexpr int kKeys = 4000;
  for (int round = 0; round < 8; ++round) {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    for (int n = 0; n < 600; ++n) {
      const int i = static_cast<int>(draw() % kKeys);
      if (draw() % 5 == 0) {
        ASSERT_TRUE(tx.del(key_of(i)).has_value());
        model.erase(i);
      } else {
        const std::string value = "r" + std::to_string(round) + "." + std::to_string(n);
        ASSERT_TRUE(tx.set(key_of(i), Key(value.begin(), value.end())).has_value());
        model[i] = value;
      }
    }
    ASSERT_TRUE(tx.commit().has_value());
  }
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  Transaction tx = Transaction::begin(*db, false).value();
  for (int i = 0; i < kKeys; ++i) {
    const auto got = tx.get(key_of(i));
    ASSERT_TRUE(got.has_value()) << i;
    const auto want = model.find(i);
    if (want == model.end()) {
      EXPECT_FALSE(got->has_value()) << i;
    } else {
      ASSERT_TRUE(got->has_value()) << i;
      EXPECT_EQ(std::string((*got)->begin(), (*got)->end()), want->second) << i;
    }
  }
  (void)tx.cancel();
}

// Bytes of the write-ahead log files in a store's directory.
std::uintmax_t log_bytes(const std::string& path) {
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (entry.path().extension() == ".log") total += entry.file_size();
  }
  return total;
}

// The i-th of up to 65 536 keys, in key order.
Key numbered_key(int i) { return Key{'k', static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}; }

// A close flushes the write buffers whenever the log holds anything, so the next open has no log
// to read back, and a close after no write leaves the log empty as it was. Either way every pair
// reads back after the reopen.
// Every open writes a new manifest and options file; the ones before them, removed off the
// opener's thread, are gone by a later open, so a store opened many times holds no more of them
// than one opened twice, and it still reads every pair.
TEST(StoreOpen, ManyOpensLeaveNoPileOfObsoleteFiles) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  const auto count = [&](std::string_view prefix) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.path().filename().string().starts_with(prefix)) ++n;
    }
    return n;
  };
  const std::string value(5000, 'v');  // past the blob size: a blob file too
  int manifests_after_two = 0;
  int options_after_two = 0;
  for (int open = 1; open <= 8; ++open) {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    ASSERT_TRUE(tx.set(numbered_key(open), Key(value.begin(), value.end())).has_value());
    ASSERT_TRUE(tx.commit().has_value());
    if (open == 2) {
      manifests_after_two = count("MANIFEST-");
      options_after_two = count("OPTIONS-");
    }
  }
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  EXPECT_LE(count("MANIFEST-"), std::max(manifests_after_two, 2));
  EXPECT_LE(count("OPTIONS-"), std::max(options_after_two, 2));
  Transaction tx = Transaction::begin(*db, false).value();
  for (int open = 1; open <= 8; ++open) {
    const auto got = tx.get(numbered_key(open));
    ASSERT_TRUE(got.has_value() && got->has_value()) << open;
    EXPECT_EQ((*got)->size(), value.size());
  }
  (void)tx.cancel();
}

TEST(StoreClose, FlushesWriteBuffersAndKeepsEveryPair) {
  for (const int pairs : {0, 1, 8, 600}) {
    test::TempDir dir;
    const std::string path = dir.sub("store");
    const std::string value(4000, 'v');
    {
      auto db = Db::open(path);
      ASSERT_TRUE(db.has_value()) << db.error().to_string();
      for (int i = 0; i < pairs; ++i) {
        Transaction tx = Transaction::begin(*db, true).value();
        ASSERT_TRUE(tx.set(numbered_key(i), Key(value.begin(), value.end())).has_value());
        ASSERT_TRUE(tx.commit().has_value());
      }
    }
    EXPECT_LT(log_bytes(path), value.size()) << pairs << " pairs: none of them left in the log";
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, false).value();
    for (int i = 0; i < pairs; ++i) {
      const auto got = tx.get(numbered_key(i));
      ASSERT_TRUE(got.has_value() && got->has_value()) << i;
      EXPECT_EQ((*got)->size(), value.size());
    }
    EXPECT_FALSE(tx.get(numbered_key(pairs)).value().has_value());
    (void)tx.cancel();
  }
}

// A store whose pairs are only in its log (one an earlier build closed leaving a small log, or one
// whose process ended) reads them back at the next open, and that session's close leaves no log.
TEST(StoreClose, OpensAStoreWhosePairsAreOnlyInItsLog) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  const std::string copy = dir.sub("copy");
  const std::string value(100, 'w');
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    ASSERT_TRUE(tx.set(numbered_key(7), Key(value.begin(), value.end())).has_value());
    ASSERT_TRUE(tx.commit().has_value());
    test::copy_open_store(path, copy);  // before any flush
  }
  ASSERT_GT(log_bytes(copy), value.size());
  for (const bool reopened : {false, true}) {
    auto db = Db::open(copy);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, false).value();
    const auto got = tx.get(numbered_key(7));
    ASSERT_TRUE(got.has_value() && got->has_value()) << reopened;
    EXPECT_EQ(**got, Key(value.begin(), value.end())) << reopened;
    (void)tx.cancel();
  }
  EXPECT_EQ(log_bytes(copy), 0u);
}

// The write buffers carry a key filter: a key counts as present wherever it is (a table file, the
// write buffer, a deletion in the buffer over a key in a file), by get and by put_new alike, and
// the keys never written read as absent.
TEST(StoreReads, KeysAreFoundInTableFilesAndWriteBuffersAlike) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  const std::string value(4000, 'v');
  const Val val(value.begin(), value.end());
  constexpr int kWritten = 600;  // the even ones go to a table file, the odd ones stay in the buffer
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 0; i < kWritten; i += 2) ASSERT_TRUE(tx.set(numbered_key(i), val).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }  // flushed at the close
  ASSERT_EQ(log_bytes(path), 0u);
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  {
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 1; i < kWritten; i += 2) ASSERT_TRUE(tx.set(numbered_key(i), val).has_value());
    for (int i = 0; i < kWritten; i += 10) ASSERT_TRUE(tx.del(numbered_key(i)).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  const auto present = [&](int i) { return i < kWritten && i % 10 != 0; };
  for (const bool write : {false, true}) {
    Transaction tx = Transaction::begin(*db, write).value();
    for (int i = 0; i < 2 * kWritten; ++i) {
      const auto got = tx.get(numbered_key(i));
      ASSERT_TRUE(got.has_value()) << i;
      EXPECT_EQ(got->has_value(), present(i)) << i;
    }
    (void)tx.cancel();
  }
  for (int i = 0; i < 2 * kWritten; ++i) {
    Transaction tx = Transaction::begin(*db, true).value();
    const auto put = tx.put_new(key::KeyCategory::Thing, numbered_key(i), val);
    if (present(i)) {
      ASSERT_FALSE(put.has_value()) << i;
      EXPECT_EQ(put.error().kind(), EngineErrorKind::TxKeyAlreadyExistsCategory) << i;
    } else {
      EXPECT_TRUE(put.has_value()) << i;
    }
    (void)tx.cancel();
  }
}

// The table files and the blob files are read through mappings: a value of every size comes back
// whole after a reopen, by get and by scan, and a value written over a stored one reads as written.
TEST(StoreReads, ValuesInTableAndBlobFilesReadBackWhole) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  // Sizes on both sides of the blob threshold, each byte telling its key and place.
  const auto value_of = [&](int i, char salt) {
    const std::size_t size = i % 3 == 0 ? storage_min_blob_size() + 997 * (i % 7) : 100 + static_cast<std::size_t>(i);
    Val v(size);
    for (std::size_t b = 0; b < size; ++b) v[b] = static_cast<std::uint8_t>(salt + i * 31 + b * 7);
    return v;
  };
  constexpr int kPairs = 600;
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 0; i < kPairs; ++i) ASSERT_TRUE(tx.set(numbered_key(i), value_of(i, 'a')).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }  // flushed to the files at the close
  ASSERT_EQ(log_bytes(path), 0u);
  int blob_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) blob_files += entry.path().extension() == ".blob";
  ASSERT_GT(blob_files, 0) << "the large values went to a blob file";
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  {
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 0; i < kPairs; i += 5) ASSERT_TRUE(tx.set(numbered_key(i), value_of(i, 'b')).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  const auto expected = [&](int i) { return value_of(i, i % 5 == 0 ? 'b' : 'a'); };
  Transaction tx = Transaction::begin(*db, false).value();
  for (int i = 0; i < kPairs; ++i) {
    const auto got = tx.get(numbered_key(i));
    ASSERT_TRUE(got.has_value() && got->has_value()) << i;
    EXPECT_EQ(**got, expected(i)) << i;
  }
  int seen = 0;
  std::optional<RangeCursor> range = RangeCursor{numbered_key(0), numbered_key(kPairs)};
  while (range) {
    auto batch = tx.scan(*range, 64);
    ASSERT_TRUE(batch.has_value()) << batch.error().to_string();
    for (const auto& [key, val] : batch->pairs) {
      ASSERT_EQ(key, numbered_key(seen));
      EXPECT_EQ(val, expected(seen)) << seen;
      ++seen;
    }
    range = std::move(batch->next);
  }
  EXPECT_EQ(seen, kPairs);
  (void)tx.cancel();
}

// What the write buffers hold now (those not yet flushed and the flushed ones kept for commit-time
// validation), as the library counts it.
std::uint64_t write_buffer_bytes(const Db& db) {
  rocksdb_t* base = rocksdb_optimistictransactiondb_get_base_db(db.raw());
  char* text = rocksdb_property_value(base, "rocksdb.size-all-mem-tables");
  const std::uint64_t bytes = text == nullptr ? 0 : std::stoull(text);
  rocksdb_free(text);
  rocksdb_optimistictransactiondb_close_base_db(base);
  return bytes;
}

// The store counts its own operations per thread unless the thread turns that off: every call
// into a transaction turns it off for its thread, whichever call comes first and whichever thread
// began the transaction.
TEST(StoreThreads, EveryCallIntoATransactionTurnsItsThreadsCountersOff) {
  test::TempDir dir;
  auto db = Db::open(dir.sub("store"));
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  const Val val{1, 2, 3};
  {
    Transaction tx = Transaction::begin(*db, true).value();
    ASSERT_TRUE(tx.set(numbered_key(1), val).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  using Call = std::function<bool(Transaction&)>;
  const std::vector<std::pair<std::string, Call>> calls = {
      {"get", [](Transaction& tx) { return tx.get(numbered_key(1)).has_value(); }},
      {"get_many",
       [](Transaction& tx) {
         const std::vector<Key> keys{numbered_key(1), numbered_key(2)};
         auto each = [](std::size_t, std::optional<ValRef>) -> Result<void> { return {}; };
         return tx.get_many(keys, each).has_value();
       }},
      {"scan", [](Transaction& tx) { return tx.scan(RangeCursor{numbered_key(0), numbered_key(9)}, 8).has_value(); }},
      {"set", [&](Transaction& tx) { return tx.set(numbered_key(2), val).has_value(); }},
      {"del", [](Transaction& tx) { return tx.del(numbered_key(1)).has_value(); }},
      {"commit", [](Transaction& tx) { return tx.commit().has_value(); }},
      {"cancel", [](Transaction& tx) { return tx.cancel().has_value(); }},
  };
  for (const auto& [name, call] : calls) {
    Transaction tx = Transaction::begin(*db, true).value();
    auto before = ::rocksdb::PerfLevel::kUninitialized;
    auto after = ::rocksdb::PerfLevel::kUninitialized;
    bool called = false;
    std::thread([&] {
      before = ::rocksdb::GetPerfLevel();
      called = call(tx);
      after = ::rocksdb::GetPerfLevel();
    }).join();
    EXPECT_TRUE(called) << name;
    EXPECT_EQ(before, ::rocksdb::PerfLevel::kEnableCount) << name;  // the store's default for a thread
    EXPECT_EQ(after, ::rocksdb::PerfLevel::kDisable) << name;
    (void)tx.cancel();
  }
  auto begun = ::rocksdb::PerfLevel::kUninitialized;
  std::thread([&] {
    Transaction tx = Transaction::begin(*db, false).value();
    begun = ::rocksdb::GetPerfLevel();
    (void)tx.cancel();
  }).join();
  EXPECT_EQ(begun, ::rocksdb::PerfLevel::kDisable);
}

// Writes far past the write buffers' bound, in transactions of 3 MB that replace the same keys as a
// save of a whole table does, all commit and read back as last written, table files are written on
// the way, and the buffers never hold more than their bound.
TEST(StoreMemory, WriteBuffersStayWithinTheirBoundAsWritesGoOn) {
  test::TempDir dir;
  const std::string path = dir.sub("store");
  constexpr int kPairs = 600;
  constexpr int kRounds = 32;  // 96 MB written in all, more than half again the bound
  const auto value_of = [](int i, int round) {
    Val v(5000);
    for (std::size_t b = 0; b < v.size(); ++b) v[b] = static_cast<std::uint8_t>(round * 13 + i * 31 + b * 7);
    return v;
  };
  ASSERT_GT(static_cast<std::uint64_t>(kPairs) * 5000 * kRounds, storage_write_buffer_memory_bound() * 3 / 2);
  auto db = Db::open(path);
  ASSERT_TRUE(db.has_value()) << db.error().to_string();
  std::uint64_t most = 0;
  for (int round = 0; round < kRounds; ++round) {
    Transaction tx = Transaction::begin(*db, true).value();
    for (int i = 0; i < kPairs; ++i) ASSERT_TRUE(tx.set(numbered_key(i), value_of(i, round)).has_value());
    ASSERT_TRUE(tx.commit().has_value()) << round;
    most = std::max(most, write_buffer_bytes(**db));
  }
  EXPECT_LE(most, storage_write_buffer_memory_bound());
  int table_files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path)) table_files += entry.path().extension() == ".sst";
  EXPECT_GT(table_files, 0) << "the buffers were flushed while the writes went on";
  Transaction tx = Transaction::begin(*db, false).value();
  for (int i = 0; i < kPairs; ++i) {
    const auto got = tx.get(numbered_key(i));
    ASSERT_TRUE(got.has_value() && got->has_value()) << i;
    EXPECT_EQ(**got, value_of(i, kRounds - 1)) << i;
  }
  (void)tx.cancel();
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
