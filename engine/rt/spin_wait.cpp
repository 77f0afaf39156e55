#include "engine/rt/spin_wait.h"

#include <sched.h>

namespace tolvane::rt::detail {

std::chrono::microseconds pause_only_look() {
  static const std::chrono::microseconds look = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool several = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) > 1
                                                                     : std::thread::hardware_concurrency() > 1;
    return several ? kPauseOnlyLook : std::chrono::microseconds{0};
  }();
  return look;
}

}  // namespace tolvane::rt::detail
