// The erase step of DELETE: the current version becomes NONE, so the index, view, live-query,
// change-feed and event steps that follow see the record as removed; the initial version keeps it.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::erase(const Frame&, const Stm&) {
  current.set_value(sql::Value());
  return {};
}

}  // namespace tolvane::doc
