// The field step: the table's field definitions (defaults, values, types, assertions, read-only fields).
// Not built yet: the step passes every record through unchanged, so the sequences already call
// it at its place and its own implementation only has to fill this body.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::field(const Frame&, const Stm&) { return {}; }

}  // namespace tolvane::doc
