// The edges step: a RELATE writes the four graph keys of its edge.
// Not built yet: the step passes every record through unchanged, so the sequences already call
// it at its place and its own implementation only has to fill this body.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::edges(const Frame&, const Stm&) { return {}; }

}  // namespace tolvane::doc
