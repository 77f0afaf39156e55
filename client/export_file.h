// Where a file export writes its dump, and how the dump takes the target's place.
//
// The target is the file a chain of symbolic links ends at (the link stays a link). A regular file
// (or none yet) is written through a temporary file beside it that takes its mode, renamed over
// it once the dump is whole, so a failed export never leaves a cut-off dump over a good one. A
// file there that the user may not write is refused before anything is written (FileOpen), as
// opening it would be, and stays as it was. Three targets are written in place instead, truncated
// at the start (an export that fails part way then leaves no good dump there), and the export logs
// that it did: one with other hard links (a rename would leave
// them holding the old dump), one in a folder where no temporary file can be made (the user may
// write the file, not create one beside it), and one in a sticky folder where the user owns neither
// the file nor the folder: there only their owners may replace the file, so the rename would fail
// once the whole dump was written. A device, pipe or other special file is written
// into directly; a directory is refused (EISDIR). Plain functions over the file system; any
// thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>

#include "engine/err/inner.h"

namespace tolvane::client {

struct ExportTarget {
  std::filesystem::path path;
  std::optional<struct stat> existing;
};

// The target `given` names, with what is there already.
std::expected<ExportTarget, err::IoError> export_target(const std::filesystem::path& given);

// The file the dump is written into.
struct ExportOutput {
  std::FILE* file = nullptr;
  std::optional<std::filesystem::path> temp;  // renamed over the target; none: writes the target itself
};

std::expected<ExportOutput, err::IoError> open_export(const ExportTarget& target);

// How the dump reaches a target, decided before anything is written.
enum class ExportRoad : std::uint8_t {
  ThroughTemporary,  // a temporary beside it, renamed over it
  IntoSpecialFile,   // written into as it is, nothing truncated
  InPlaceLinked,     // truncated and written: it has other hard links
  InPlaceSticky,     // truncated and written: a sticky folder lets no one else replace it
  Refused,           // a directory, or a file the user may not write
};

// The road for a target from what is there (`existing`), its folder, the effective user and
// whether that user may write the existing file (the kernel's answer). Pure.
ExportRoad export_road(const std::optional<struct stat>& existing, const struct stat& folder, uid_t user,
                       bool may_write);

}  // namespace tolvane::client
