// The live-query step: the live queries on the record's table are notified of its change.
// Not built yet: the step passes every record through unchanged, so the sequences already call
// it at its place and its own implementation only has to fill this body.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::lives(const Frame&, const Stm&) { return {}; }

}  // namespace tolvane::doc
