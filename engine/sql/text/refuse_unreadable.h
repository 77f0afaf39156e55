// Where a text must read back as what it writes, or not be written: the export's records and
// definitions.
#pragma once

#include <string_view>
#include <utility>

namespace tolvane::sql {

// While one lives on the calling thread, a part of a value that no text reads back as is refused
// instead of written, with a FmtError naming it (kRangeBoundWithoutLiteral): a record range whose
// bound is an object with a key holding both quotes (the range literal reads no such key, and
// nothing computes a range). For the export, which writes no dump that fails to import.
class RefuseUnreadable {
 public:
  RefuseUnreadable() : outer_(std::exchange(on(), true)) {}
  ~RefuseUnreadable() { on() = outer_; }
  RefuseUnreadable(const RefuseUnreadable&) = delete;
  RefuseUnreadable& operator=(const RefuseUnreadable&) = delete;
  static bool active() { return on(); }

 private:
  static bool& on() {
    thread_local bool refusing = false;
    return refusing;
  }
  bool outer_;
};

inline constexpr std::string_view kRangeBoundWithoutLiteral =
    "a record range whose bound is an object with a key holding both quote kinds";

}  // namespace tolvane::sql
