// The layout asked for by the debug text being written on this thread. Parts that are shown
// through type-erased tables (a held value inside an error, the errors of other components) have
// no way to receive the layout as an argument, so the writer of the whole text opens a scope and
// those parts read it here. Per thread: a scope on one thread never changes another's texts.
#pragma once

namespace tolvane::util {

// True while a MultiLineDebug scope is open on this thread.
bool multi_line_debug_requested() noexcept;

// Asks for the multi-line layout until the scope ends; scopes nest.
class MultiLineDebug {
 public:
  MultiLineDebug() noexcept;
  ~MultiLineDebug();
  MultiLineDebug(const MultiLineDebug&) = delete;
  MultiLineDebug& operator=(const MultiLineDebug&) = delete;

 private:
  bool previous_;
};

}  // namespace tolvane::util
