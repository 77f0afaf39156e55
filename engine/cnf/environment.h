// The process environment, read and written by one road: the settings read their variables here,
// and whatever sets a variable while the engine runs (a test) sets it here. The C library's
// getenv may not run beside a setenv or unsetenv (the variables' block can move under the reader),
// and the engine's maintenance threads read their settings while the program runs: every reading
// takes a shared lock, every writing the exclusive one, and a reading is copied out under it.
//
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::cnf {

// The text of the environment variable `name`; nullopt when it is unset.
std::optional<std::string> environment_text(std::string_view name);

// Sets the variable `name` to `value`, or unsets it when `value` is nullopt.
void set_environment(std::string_view name, const std::optional<std::string>& value);

}  // namespace tolvane::cnf
