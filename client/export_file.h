// Where a file export writes its dump, and how the dump takes the target's place.
//
// The target is the file a chain of symbolic links ends at (the link stays a link). A regular file
// (or none yet) is written through a temporary file beside it that takes its mode, renamed over
// it once the dump is whole, so a failed export never leaves a cut-off dump over a good one. Two
// targets are written in place instead, truncated at the start, and the export logs that it did:
// one with other hard links (a rename would leave them holding the old dump), and one in a folder
// where no temporary file can be made (the user may write the file, not create one beside it). A
// device, pipe or other special file is written into directly; a directory is refused (EISDIR).
// Plain functions over the file system; any thread.
#pragma once

#include <sys/stat.h>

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

}  // namespace tolvane::client
