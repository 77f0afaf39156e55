// Stand-ins for the value types while the value module is not in this tree: just enough for the
// error payloads that hold a Value, Thing or Idiom to be copied, compared and destroyed. Only
// value_payloads.cpp includes this, and only when engine/sql/value.h does not exist. Delete this
// file once the value module is merged.
#pragma once

namespace tolvane::sql {

struct Value {
  friend bool operator==(const Value&, const Value&) = default;
};
struct Thing {
  friend bool operator==(const Thing&, const Thing&) = default;
};
struct Idiom {
  friend bool operator==(const Idiom&, const Idiom&) = default;
};

}  // namespace tolvane::sql

namespace tolvane::err {
// Defined only in pending_display.cpp: a build that uses these stand-ins without that file fails
// to link, instead of mixing stand-ins with the real value types.
extern const int kValueModulePending;
}  // namespace tolvane::err
