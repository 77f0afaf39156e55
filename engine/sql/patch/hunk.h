// A hunk of a text patch: the runs of one place of the text, with context around the edits, and
// where that place starts and how long it is in the text before and after.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <vector>

#include "engine/sql/patch/text_diff.h"
#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {

// Characters of context kept around the edits of a hunk.
inline constexpr Index kPatchMargin = 4;

struct Hunk {
  Diffs diffs;
  Index start1 = 0;
  Index start2 = 0;
  Index length1 = 0;
  Index length2 = 0;
};

// The hunks that turn `text1` into the text `diffs` lead to (their runs are moved in).
std::vector<Hunk> make_hunks(const Text& text1, Diffs diffs);

}  // namespace tolvane::sql::text_patch_detail
