// The table-view step: the views fed by the record's table follow its change.
// Not built yet: the step passes every record through unchanged, so the sequences already call
// it at its place and its own implementation only has to fill this body.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::table(const Frame&, const Stm&) { return {}; }

}  // namespace tolvane::doc
