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
  // A file there is opened as it is: in a sticky folder the kernel may refuse to create over
  // another owner's file (protected regular files) what it lets that user write.
  return open_in_place(target, target.existing ? O_TRUNC : O_CREAT | O_TRUNC);
}

// Whether the effective user may write the file at `path`, as opening it would tell.
std::optional<err::IoError> write_refusal(const std::filesystem::path& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return std::nullopt;
  return errno_io_error();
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

ExportRoad export_road(const std::optional<struct stat>& existing, const struct stat& folder, uid_t user,
                       bool may_write) {
  if (!existing) return ExportRoad::ThroughTemporary;
  if (S_ISDIR(existing->st_mode)) return ExportRoad::Refused;
  if (!S_ISREG(existing->st_mode)) return ExportRoad::IntoSpecialFile;
  // Replaced through a rename, a file the user may not write would take the dump all the same.
  if (!may_write) return ExportRoad::Refused;
  // A rename would leave the other names holding the old dump.
  if (existing->st_nlink > 1) return ExportRoad::InPlaceLinked;
  // In a sticky folder only the file's owner or the folder's may replace the file.
  if ((folder.st_mode & S_ISVTX) != 0 && existing->st_uid != user && folder.st_uid != user) {
    return ExportRoad::InPlaceSticky;
  }
  return ExportRoad::ThroughTemporary;
}

std::expected<ExportOutput, err::IoError> open_export(const ExportTarget& target) {
  std::optional<err::IoError> refusal;
  struct stat folder {};
  if (target.existing && S_ISREG(target.existing->st_mode)) {
    refusal = write_refusal(target.path);
    const std::filesystem::path parent = target.path.parent_path();
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return std::unexpected(errno_io_error());
  }
  switch (export_road(target.existing, folder, ::geteuid(), !refusal)) {
    case ExportRoad::Refused:
      // A directory, or the file the user may not write, refused as opening it would be.
      return std::unexpected(refusal.value_or(err::IoError::from_errno(EISDIR)));
    case ExportRoad::IntoSpecialFile:
      return open_in_place(target, 0);
    case ExportRoad::InPlaceLinked:
      return open_regular_in_place(target, "it has other hard links");
    case ExportRoad::InPlaceSticky:
      return open_regular_in_place(target, "its folder is sticky, and neither the folder nor the file is the user's");
    case ExportRoad::ThroughTemporary:
      break;
  }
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
