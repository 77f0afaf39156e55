// The difference between two texts as a list of kept, removed and inserted runs: Myers' O(ND)
// bisection, with long texts compared line by line first. No time limit: the diff stays minimal.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <vector>

#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {

enum class Op : unsigned char { kDelete, kInsert, kEqual };

struct Diff {
  Op op;
  Text text;
};
using Diffs = std::vector<Diff>;

// The runs that turn `a` into `b`, merged (cleanup_merge). `check_lines` allows the line-by-line
// pass for long texts.
Diffs diff_main(Text a, Text b, bool check_lines);

// The first text (all but the insertions) and the second (all but the deletions).
Text text1_of(const Diffs& diffs);
Text text2_of(const Diffs& diffs);
// The number of inserted, removed or replaced characters.
Index levenshtein(const Diffs& diffs);
// The place in the second text that `loc` in the first text corresponds to.
Index x_index(const Diffs& diffs, Index loc);

}  // namespace tolvane::sql::text_patch_detail
