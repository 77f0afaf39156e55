#include "client/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "engine/sql/value/uuid_gen.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kExportFileLog = "tolvane::client::export";

err::IoError errno_io_error() { return err::IoError::from_errno(errno != 0 ? errno : EIO); }

std::expected<ExportOutput, err::IoError> opened_file(int fd, std::optional<std::filesystem::path> temp) {
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    const err::IoError failed = errno_io_error();
    ::close(fd);
    if (temp) std::remove(temp->c_str());
    return std::unexpected(failed);
  }
  return ExportOutput{out, std::move(temp)};
}

// The target itself, opened for writing: a regular file is created if need be and truncated.
std::expected<ExportOutput, err::IoError> open_in_place(const ExportTarget& target, int flags) {
  const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
  if (fd < 0) return std::unexpected(errno_io_error());
  return opened_file(fd, std::nullopt);
}

std::expected<ExportOutput, err::IoError> open_regular_in_place(const ExportTarget& target, std::string_view why) {
  log::warn(kExportFileLog, "The export writes {} in place, not through a temporary file beside it: {}",
            target.path.string(), why);
  return open_in_place(target, O_CREAT | O_TRUNC);
}

}  // namespace

std::expected<ExportTarget, err::IoError> export_target(const std::filesystem::path& given) {
  namespace fs = std::filesystem;
  fs::path at = given;
  for (int hops = 0;; ++hops) {
    struct stat link;
    if (::lstat(at.c_str(), &link) != 0) {
      if (errno == ENOENT) return ExportTarget{at, std::nullopt};
      return std::unexpected(errno_io_error());
    }
    if (!S_ISLNK(link.st_mode)) return ExportTarget{at, link};
    if (hops == 40) return std::unexpected(err::IoError::from_errno(ELOOP));
    std::error_code failed;
    const fs::path next = fs::read_symlink(at, failed);
    if (failed) return std::unexpected(err::IoError::from_errno(failed.value()));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

std::expected<ExportOutput, err::IoError> open_export(const ExportTarget& target) {
  if (target.existing && S_ISDIR(target.existing->st_mode)) return std::unexpected(err::IoError::from_errno(EISDIR));
  if (target.existing && !S_ISREG(target.existing->st_mode)) return open_in_place(target, 0);
  // A rename would leave the other names holding the old dump.
  if (target.existing && target.existing->st_nlink > 1) return open_regular_in_place(target, "it has other hard links");
  // A name of its own length beside the target, so a target whose name is as long as a name may be
  // still has room for its temporary.
  const std::filesystem::path temp = target.path.parent_path() / (".export-" + sql::uuid_text(sql::uuid_v4()) + ".tmp");
  // Never more open than the file it replaces, not even while it is written: the dump holds the
  // database's password hashes.
  const mode_t mode = target.existing ? (target.existing->st_mode & 07777) : 0666;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) {
    // A folder where the user may not create a file may still hold one the user may write.
    if (errno == EACCES || errno == EPERM) return open_regular_in_place(target, "no file can be made in its folder");
    return std::unexpected(errno_io_error());
  }
  if (target.existing && ::fchmod(fd, mode) != 0) {
    const err::IoError failed = errno_io_error();
    ::close(fd);
    std::remove(temp.c_str());
    return std::unexpected(failed);
  }
  return opened_file(fd, temp);
}

}  // namespace tolvane::client
