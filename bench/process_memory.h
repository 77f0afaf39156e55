// The process's resident memory as the benches read it: a field of /proc/self/status in KiB
// (VmRSS what is resident now, VmHWM its high-water mark), and a new high-water mark started at
// what is resident now.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tolvane::bench {

inline std::uint64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string head = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(head, 0) == 0) return std::strtoull(line.c_str() + head.size(), nullptr, 10);
  }
  return 0;
}

inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace tolvane::bench
