// Test helper: sets (or unsets) one environment variable for the life of the object and puts the
// previous state back when it goes. Tests of one executable run one at a time, but the engine's
// maintenance threads read their settings while a test runs: the variable is written through the
// engine's own road (engine/cnf/environment.h), never beside one of their readings.
#pragma once

#include <optional>
#include <string>

#include "engine/cnf/environment.h"

namespace tolvane::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    previous_ = cnf::environment_text(name_);
    cnf::set_environment(name_, value);
  }
  ~ScopedEnv() { cnf::set_environment(name_, previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tolvane::test
