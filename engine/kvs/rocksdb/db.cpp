#include "engine/kvs/rocksdb/db.h"

#include <array>

#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/handles.h"
#include "engine/kvs/rocksdb/tuning.h"

namespace tolvane::kvs::rocksdb {

namespace {

constexpr int kInfoLogWarn = 2;  // the library's WARN_LEVEL
constexpr std::array<int, 5> kCompressionPerLevel = {
    rocksdb_no_compression, rocksdb_no_compression, rocksdb_lz4hc_compression,
    rocksdb_lz4hc_compression, rocksdb_lz4hc_compression};

// The store options in the order the store opening sets them.
OptionsPtr store_options() {
  OptionsPtr o(rocksdb_options_create());
  rocksdb_options_set_use_fsync(o.get(), 0);
  rocksdb_options_set_info_log_level(o.get(), kInfoLogWarn);
  rocksdb_options_set_keep_log_file_num(o.get(), storage_keep_log_file_num());
  rocksdb_options_set_create_if_missing(o.get(), 1);
  rocksdb_options_set_create_missing_column_families(o.get(), 1);
  rocksdb_options_set_compaction_style(o.get(), rocksdb_level_compaction);
  rocksdb_options_increase_parallelism(o.get(), storage_thread_count());
  rocksdb_options_set_max_write_buffer_number(o.get(), storage_max_write_buffer_number());
  rocksdb_options_set_write_buffer_size(o.get(), storage_write_buffer_size());
  rocksdb_options_set_target_file_size_base(o.get(), storage_target_file_size_base());
  rocksdb_options_set_min_write_buffer_number_to_merge(o.get(), storage_min_write_buffer_number_to_merge());
  rocksdb_options_set_enable_pipelined_write(o.get(), storage_enable_pipelined_writes() ? 1 : 0);
  rocksdb_options_set_enable_blob_files(o.get(), storage_enable_blob_files() ? 1 : 0);
  rocksdb_options_set_min_blob_size(o.get(), storage_min_blob_size());
  std::array<int, 5> levels = kCompressionPerLevel;
  rocksdb_options_set_compression_per_level(o.get(), levels.data(), levels.size());
  return o;
}

}  // namespace

Result<std::shared_ptr<Db>> Db::open(std::string_view directory) {
  // The library takes a C string: a NUL inside would silently open a shorter path.
  if (directory.find('\0') != std::string_view::npos)
    return fail(err::Ds{"The datastore path contains a NUL byte"});
  std::string path(directory);
  OptionsPtr options = store_options();
  ErrorSlot error;
  rocksdb_optimistictransactiondb_t* db = rocksdb_optimistictransactiondb_open(options.get(), path.c_str(), error.out());
  if (error.failed() || db == nullptr) {
    if (db != nullptr) rocksdb_optimistictransactiondb_close(db);
    return fail(store_error(error.take().get()));
  }
  return std::shared_ptr<Db>(new Db(db, options.release(), std::move(path)));
}

Db::~Db() {
  // No column-family handles are opened besides the default one, which the close releases.
  rocksdb_optimistictransactiondb_close(db_);
  rocksdb_options_destroy(options_);
}

}  // namespace tolvane::kvs::rocksdb
