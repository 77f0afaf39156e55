// The file system the store opens on: the library's own, except that the options record the
// library rewrites at every open is written without being synced.
//
// Why: every open writes a fresh options record (`OPTIONS-<number>`, a text listing the options
// the store was opened with), syncs it, renames it into place and syncs the directory. That is
// two of the open's five waits on the disk (about a millisecond). The record is for tools that
// inspect a store; an open never reads it (this program passes its options in code), so a record
// lost or cut short by a power failure costs nothing: the next open writes a new one and removes
// the old. Everything a restart does read (the manifest, CURRENT, the logs, table and blob files,
// the directory entries of each) is synced exactly as the library does.
//
// Thread-safe: it holds no state of its own besides the library's file system it forwards to.
#pragma once

#include <memory>
#include <string_view>

#include <rocksdb/env.h>
#include <rocksdb/file_system.h>

namespace tolvane::kvs::rocksdb {

// Whether `path` names an options record or its temporary file: a last component of
// "OPTIONS-" followed by digits, with ".dbtmp" after them for the temporary one.
bool is_options_record(std::string_view path);

class StoreFileSystem final : public ::rocksdb::FileSystemWrapper {
 public:
  explicit StoreFileSystem(const std::shared_ptr<::rocksdb::FileSystem>& target);

  static const char* kClassName() { return "StoreFileSystem"; }
  const char* Name() const override { return kClassName(); }

  ::rocksdb::IOStatus NewWritableFile(const std::string& path, const ::rocksdb::FileOptions& options,
                                      std::unique_ptr<::rocksdb::FSWritableFile>* result,
                                      ::rocksdb::IODebugContext* dbg) override;
  ::rocksdb::IOStatus NewDirectory(const std::string& path, const ::rocksdb::IOOptions& options,
                                   std::unique_ptr<::rocksdb::FSDirectory>* result,
                                   ::rocksdb::IODebugContext* dbg) override;
};

// The environment every store of the process opens with: the library's default one (its
// background threads, clock and the rest) over a StoreFileSystem. Made on first use, never released.
::rocksdb::Env* store_env();

}  // namespace tolvane::kvs::rocksdb
