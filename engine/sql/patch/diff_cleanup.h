// Clean-ups of a diff (text_diff.h) that keep what it describes: merging neighbouring runs of
// one kind, sliding edits to word and line boundaries, folding small equalities into the edits
// around them.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include "engine/sql/patch/text_diff.h"

namespace tolvane::sql::text_patch_detail {

// Neighbouring runs of one kind become one, common starts and ends of a deletion and an insertion
// become equalities, and single edits between equalities slide where that removes one.
void cleanup_merge(Diffs& diffs);
// Edits between two equalities slide to the best word or line boundary.

void cleanup_semantic_lossless(Diffs& diffs);
// Small equalities between edits are folded into the edits, then overlaps between a deletion and
// the insertion after it become equalities.

void cleanup_semantic(Diffs& diffs);

}  // namespace tolvane::sql::text_patch_detail
