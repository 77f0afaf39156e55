// What the crash test's child programs (the writer and the saver) report: lines on stdout, written
// whole even across interrupted writes, and one failure line on stderr.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane::test::crash {

// False once the reader has gone.
inline bool write_all(std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// "<program>: <what>: <text>" on stderr; the exit status of a failed child.
inline int fail(std::string_view program, std::string_view what, const std::string& text) {
  std::fprintf(stderr, "%.*s: %.*s: %s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(what.size()), what.data(), text.c_str());
  return 1;
}

}  // namespace tolvane::test::crash
