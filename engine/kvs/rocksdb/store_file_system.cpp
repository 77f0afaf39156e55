#include "engine/kvs/rocksdb/store_file_system.h"

#include <string>
#include <utility>

namespace tolvane::kvs::rocksdb {
namespace {

namespace lib = ::rocksdb;

constexpr std::string_view kRecordPrefix = "OPTIONS-";
constexpr std::string_view kTemporarySuffix = ".dbtmp";

// An options record being written: its writes go through, its syncs are not asked of the disk.
class UnsyncedFile final : public lib::FSWritableFileOwnerWrapper {
 public:
  explicit UnsyncedFile(std::unique_ptr<lib::FSWritableFile> file) : FSWritableFileOwnerWrapper(std::move(file)) {}

  lib::IOStatus Sync(const lib::IOOptions& /*options*/, lib::IODebugContext* /*dbg*/) override {
    return lib::IOStatus::OK();
  }
  lib::IOStatus Fsync(const lib::IOOptions& /*options*/, lib::IODebugContext* /*dbg*/) override {
    return lib::IOStatus::OK();
  }
  lib::IOStatus RangeSync(std::uint64_t /*offset*/, std::uint64_t /*nbytes*/, const lib::IOOptions& /*options*/,
                          lib::IODebugContext* /*dbg*/) override {
    return lib::IOStatus::OK();
  }
};

// A directory whose sync after an options record's rename is not asked of the disk; every other
// sync (after CURRENT's rename, after a new file, a plain one) goes through.
class StoreDirectory final : public lib::FSDirectoryWrapper {
 public:
  explicit StoreDirectory(std::unique_ptr<lib::FSDirectory> dir) : FSDirectoryWrapper(std::move(dir)) {}

  lib::IOStatus FsyncWithDirOptions(const lib::IOOptions& options, lib::IODebugContext* dbg,
                                    const lib::DirFsyncOptions& why) override {
    if (why.reason == lib::DirFsyncOptions::kFileRenamed && is_options_record(why.renamed_new_name))
      return lib::IOStatus::OK();
    return FSDirectoryWrapper::FsyncWithDirOptions(options, dbg, why);
  }
};

}  // namespace

bool is_options_record(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!name.starts_with(kRecordPrefix)) return false;
  name.remove_prefix(kRecordPrefix.size());
  if (name.ends_with(kTemporarySuffix)) name.remove_suffix(kTemporarySuffix.size());
  if (name.empty()) return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

StoreFileSystem::StoreFileSystem(const std::shared_ptr<lib::FileSystem>& target) : FileSystemWrapper(target) {}

lib::IOStatus StoreFileSystem::NewWritableFile(const std::string& path, const lib::FileOptions& options,
                                               std::unique_ptr<lib::FSWritableFile>* result,
                                               lib::IODebugContext* dbg) {
  lib::IOStatus status = FileSystemWrapper::NewWritableFile(path, options, result, dbg);
  if (status.ok() && *result != nullptr && is_options_record(path)) {
    *result = std::make_unique<UnsyncedFile>(std::move(*result));
  }
  return status;
}

lib::IOStatus StoreFileSystem::NewDirectory(const std::string& path, const lib::IOOptions& options,
                                            std::unique_ptr<lib::FSDirectory>* result, lib::IODebugContext* dbg) {
  lib::IOStatus status = FileSystemWrapper::NewDirectory(path, options, result, dbg);
  if (status.ok() && *result != nullptr) *result = std::make_unique<StoreDirectory>(std::move(*result));
  return status;
}

lib::Env* store_env() {
  // Made once and kept for the process: stores close on other threads while it may be in use,
  // and the environment holds nothing that needs releasing.
  static lib::Env* const env =
      lib::NewCompositeEnv(std::make_shared<StoreFileSystem>(lib::FileSystem::Default())).release();
  return env;
}

}  // namespace tolvane::kvs::rocksdb
