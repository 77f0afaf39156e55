/*
 * Keeps the state in a thread_local; a nested scope returns early with switched_on_ false, so its
 * destructor leaves the mode alone.
 */
#include "engine/sql/pretty.h"

namespace tolvane::sql {

PrettyState& pretty_state() {
  thread_local PrettyState state;
  return state;
}

PrettyModeScope::PrettyModeScope() {
  PrettyState& s = pretty_state();
  if (s.pretty_mode) return;
  s.pretty_mode = true;
  s.line_break_pending = false;
  s.indent_level = 0;
  switched_on_ = true;
}

PrettyModeScope::~PrettyModeScope() {
  if (switched_on_) pretty_state().pretty_mode = false;
}

}  // namespace tolvane::sql
