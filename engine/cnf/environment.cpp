/*
 * Guards the C library's environment calls with one process-wide reader-writer lock, so that
 * readings may overlap each other but not a writing.
 */
#include "engine/cnf/environment.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace tolvane::cnf {

namespace {

// A function-local static is built on first use, so the lock is ready even for calls made during
// static initialisation.
std::shared_mutex& environment_lock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace

std::optional<std::string> environment_text(std::string_view name) {
  // The view need not end in a zero byte, which getenv requires.
  const std::string key(name);
  const std::shared_lock reading(environment_lock());
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  // The copy is made before the lock is released, since the pointer may dangle after the next
  // writing.
  return std::string(value);
}

void set_environment(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  const std::unique_lock writing(environment_lock());
  if (value) {
    ::setenv(key.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(key.c_str());
  }
}

}  // namespace tolvane::cnf
