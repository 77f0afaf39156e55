/*
 * Forwards each sidebar command to a single locked exchange on its flag.
 */
#include "desktop/commands/sidebars_states.h"

namespace tolvane::desktop::commands {

bool open_hide_left_sidebar(std::optional<bool> current_state, SidebarsStates& state) {
  return state.left.exchange(current_state);
}

bool open_hide_right_sidebar(std::optional<bool> current_state, SidebarsStates& state) {
  // Once false is stored, nullopt answers false until another value arrives.
  return state.right.exchange(current_state);
}

}  // namespace tolvane::desktop::commands
