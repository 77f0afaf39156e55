// A copy of the files of a store that is open, as a process that ended before any flush would
// leave them. The store removes its obsolete files off the caller's thread, so a file listed may
// be gone when its turn comes: it was one the store no longer needs, and the copy goes on without
// it. Any other failure throws.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tolvane::test {

inline void copy_open_store(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::error_code error;
    std::filesystem::copy_file(entry.path(), to / entry.path().filename(), error);
    if (error && error != std::errc::no_such_file_or_directory) {
      throw std::filesystem::filesystem_error("cannot copy a store file", entry.path(), error);
    }
  }
}

}  // namespace tolvane::test
