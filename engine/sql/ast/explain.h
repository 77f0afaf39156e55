// Explain: the EXPLAIN clause of SELECT; `value` is true for EXPLAIN FULL.
#pragma once

namespace tolvane::sql {

struct Explain {
  bool value = false;
  bool operator==(const Explain&) const = default;
};

}  // namespace tolvane::sql
