#include "engine/kvs/rocksdb/db.h"

#include <memory>
#include <vector>

#include <rocksdb/cache.h>
#include <rocksdb/db.h>
#include <rocksdb/filter_policy.h>
#include <rocksdb/options.h>
#include <rocksdb/transaction_log.h>
#include <rocksdb/table.h>
#include <rocksdb/utilities/optimistic_transaction_db.h>

#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/handles.h"
#include "engine/kvs/rocksdb/store_file_system.h"
#include "engine/kvs/rocksdb/tuning.h"

// The C interface's database handle is this one pointer (its own definition, repeated); the store
// is opened through the C++ interface, which alone can size the commit-time lock table, and then
// handed to the C functions that every other operation uses. The C close deletes both.
struct rocksdb_optimistictransactiondb_t {
  rocksdb::OptimisticTransactionDB* rep;
};
// Likewise the C interface's column family handle, here wrapping the default family, which the
// database owns and releases itself.
struct rocksdb_column_family_handle_t {
  rocksdb::ColumnFamilyHandle* rep;
};

namespace tolvane::kvs::rocksdb {
namespace {

// The store options in the order the store opening sets them.
::rocksdb::Options store_options() {
  ::rocksdb::Options o;
  // Set first: the background parallelism below sizes the thread pools of this environment (the
  // library's default one, which it forwards to).
  o.env = store_env();
  o.use_fsync = false;
  o.info_log_level = ::rocksdb::InfoLogLevel::WARN_LEVEL;
  o.keep_log_file_num = storage_keep_log_file_num();
  o.create_if_missing = true;
  o.create_missing_column_families = true;
  o.compaction_style = ::rocksdb::kCompactionStyleLevel;
  o.IncreaseParallelism(storage_thread_count());
  o.max_file_opening_threads = storage_file_opening_threads();
  o.max_write_buffer_number = storage_max_write_buffer_number();
  o.write_buffer_size = storage_write_buffer_size();
  o.target_file_size_base = storage_target_file_size_base();
  o.min_write_buffer_number_to_merge = storage_min_write_buffer_number_to_merge();
  o.enable_pipelined_write = storage_enable_pipelined_writes();
  o.enable_blob_files = storage_enable_blob_files();
  o.min_blob_size = storage_min_blob_size();
  o.allow_mmap_reads = storage_mmap_reads();
  o.allow_fallocate = storage_preallocate_files();
  o.avoid_unnecessary_blocking_io = storage_background_file_removal();
  // A key filter over each write buffer's whole keys: a read of a key the buffer does not hold (the
  // existence check of every new record, a record already flushed to the table files) skips the
  // search of the buffer's skip list. The filter lives in memory only; table files are unchanged.
  o.memtable_prefix_bloom_size_ratio = storage_memtable_bloom_ratio();
  o.memtable_whole_key_filtering = true;
  o.compression_per_level = {::rocksdb::kNoCompression, ::rocksdb::kNoCompression, ::rocksdb::kLZ4HCCompression,
                             ::rocksdb::kLZ4HCCompression, ::rocksdb::kLZ4HCCompression};
  // Reads that miss the block cache go back to the files (and decompress) for every block; a
  // whole-table scan through the library's small default cache evicted the blocks the next
  // point reads and index lookups needed.
  ::rocksdb::BlockBasedTableOptions table;
  table.block_cache = ::rocksdb::NewLRUCache(storage_block_cache_size());
  // Point reads (a record by id, the records behind an index) find their key in a data block by
  // its hash instead of a binary search. Only blocks written from now on carry the hash; blocks
  // without it are read as before.
  table.data_block_index_type = ::rocksdb::BlockBasedTableOptions::kDataBlockBinaryAndHash;
  // A read of a key that a file does not hold (a key in a later level probes every earlier file
  // whose range covers it) asks the file's key filter instead of seeking its index and data block.
  // Files written before the filter read as before, without one.
  table.filter_policy.reset(::rocksdb::NewBloomFilterPolicy(storage_table_filter_bits_per_key()));
  o.optimize_filters_for_hits = !storage_last_level_filters();
  o.table_factory.reset(::rocksdb::NewBlockBasedTableFactory(table));
  return o;
}

// The commit-time lock table: the library's default of a million separately allocated locks made
// every open spend most of its time allocating them.
::rocksdb::OptimisticTransactionDBOptions occ_options() {
  ::rocksdb::OptimisticTransactionDBOptions o;
  o.validate_policy = ::rocksdb::OccValidationPolicy::kValidateParallel;
  o.occ_lock_buckets = storage_occ_lock_buckets();
  return o;
}

}  // namespace

Result<std::shared_ptr<Db>> Db::open(std::string_view directory) {
  // The library takes a C string: a NUL inside would silently open a shorter path.
  if (directory.find('\0') != std::string_view::npos)
    return fail(err::Ds{"The datastore path contains a NUL byte"});
  std::string path(directory);
  const ::rocksdb::Options options = store_options();
  const std::vector<::rocksdb::ColumnFamilyDescriptor> families = {
      ::rocksdb::ColumnFamilyDescriptor(::rocksdb::kDefaultColumnFamilyName, ::rocksdb::ColumnFamilyOptions(options))};
  std::vector<::rocksdb::ColumnFamilyHandle*> handles;
  ::rocksdb::OptimisticTransactionDB* db = nullptr;
  const ::rocksdb::Status status = ::rocksdb::OptimisticTransactionDB::Open(
      ::rocksdb::DBOptions(options), occ_options(), path, families, &handles, &db);
  // The database keeps its own reference to the default family; this handle is not needed.
  for (::rocksdb::ColumnFamilyHandle* h : handles) delete h;
  if (!status.ok() || db == nullptr) {
    delete db;
    return fail(store_open_error(path, status.ToString().c_str()));
  }
  return std::shared_ptr<Db>(new Db(new rocksdb_optimistictransactiondb_t{db},
                                    new rocksdb_column_family_handle_t{db->DefaultColumnFamily()}, std::move(path)));
}

Db::~Db() {
  // A log left behind is read back by the next open, which writes it out as a table file before
  // it answers anything (after a few dozen whole-table saves that took seconds; after a session
  // of a few small writes, a table file written on the operator's wait). So the close writes the
  // buffers to table files whenever the log holds anything: the data is already durable in the
  // log, so a failed flush only leaves the log to be read at the next open.
  ::rocksdb::DB* db = db_->rep;
  ::rocksdb::VectorLogPtr logs;
  std::uint64_t logged = 0;
  if (db->GetSortedWalFiles(logs).ok()) {
    for (const auto& log : logs) logged += log->SizeFileBytes();
  }
  if (logged > 0) (void)db->Flush(::rocksdb::FlushOptions());
  // No column-family handles are opened besides the default one, which the close releases.
  rocksdb_optimistictransactiondb_close(db_);
  delete default_family_;
}

}  // namespace tolvane::kvs::rocksdb
