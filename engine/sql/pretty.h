// The pretty (multi-line) display state, one per thread and shared by every display of statements
// and values on that thread, and the scope that a display holds while it writes the pretty form.
//
// A display asked for the pretty form creates a PrettyModeScope. The outermost one switches the mode
// on and starts from indentation 0 with no line break pending; a nested one (a value display inside
// a statement display) changes nothing. When a scope ends, on success or on an early error return,
// only the one that switched the mode on switches it off again.
#pragma once

#include <cstdint>

namespace tolvane::sql {

struct PrettyState {
  bool pretty_mode = false;
  std::uint32_t indent_level = 0;   // in tab units
  bool line_break_pending = false;  // the next output starts with a line feed and the indentation
};

// This thread's state.
PrettyState& pretty_state();

class PrettyModeScope {
 public:
  PrettyModeScope();
  ~PrettyModeScope();
  PrettyModeScope(const PrettyModeScope&) = delete;
  PrettyModeScope& operator=(const PrettyModeScope&) = delete;

  bool switched_on() const { return switched_on_; }

 private:
  bool switched_on_ = false;
};

}  // namespace tolvane::sql
