// Whether each sidebar of the main layout is open, for the life of the process. Both start open;
// nothing is saved. Each flag has a lock of its own and the two are never locked together.
// Threads: any.
#pragma once

#include <mutex>
#include <optional>

namespace tolvane::desktop::commands {

class SidebarFlag {
 public:
  explicit SidebarFlag(bool open) : open_(open) {}
  // Stores `next` when it has a value; answers the flag after the call.
  bool exchange(std::optional<bool> next) {
    std::lock_guard g(mu_);
    if (next) open_ = *next;
    return open_;
  }

 private:
  std::mutex mu_;
  bool open_;
};

struct SidebarsStates {
  SidebarFlag left{true};
  SidebarFlag right{true};
};

// The two sidebar commands: with `current_state` they set the flag, without it they only read it;
// either way they answer the flag's value after the call.
bool open_hide_left_sidebar(std::optional<bool> current_state, SidebarsStates& state);
bool open_hide_right_sidebar(std::optional<bool> current_state, SidebarsStates& state);

}  // namespace tolvane::desktop::commands
