// The diff of two long texts read from their bytes, holding only the stretches around their
// edits: the search runs as the diff over the decoded texts runs (text_diff.h), step for step, but
// over the bytes, and decodes a part only where that diff would search it character by character
// (a part of a few thousand characters, the line pass, a text within the other). A kept run longer
// than its two ends is held as those ends with a cut mark between them, a character no text
// holds, which stands for the characters left out. The clean-ups read a kept run only near its
// ends and by its length, so where its ends are longer than any edit (and no slide of an edit
// reaches a mark) they treat the runs as they treat the whole ones.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/sql/patch/text_diff.h"

namespace tolvane::sql::text_patch_detail {

// A cut mark is kCutMark + the number of its cut: marks differ from each other and from every
// character a text decodes to.
inline constexpr char32_t kCutMark = 0x40000000;
inline bool is_cut_mark(char32_t c) { return c >= kCutMark; }

// What one cut mark stands for.
struct Cut {
  Index characters = 0;
  std::size_t bytes = 0;
};

struct CutDiffs {
  Diffs diffs;
  std::vector<Cut> cuts;
  // The longest any edit may have grown at a merge or clean-up on the way (longest_edit_bound).
  Index longest_edit = 0;
  // Whether a clean-up on the way (the line pass's) may have read a cut run past its ends.
  bool unsure = false;
};

bool holds_cut_mark(const Text& run);
// The longest any edit of `diffs` may grow through the merges and clean-ups, where no edit grows
// as long as a cut run (so that none is folded or slid away): edits never reach across one.
Index longest_edit_bound(const Diffs& diffs);

// Whether the clean-ups treated the cut runs as the whole ones, given that no edit ever grew as
// long as a cut run's ends: a single edit between two kept runs slides right while the run after
// it repeats it, as far as the whole run repeats it, so the slide of each edit before a cut run
// must end, where it ends now, short of the mark by the few characters a boundary's score reads.
// (A slide left takes no more than the edit's length from the run before.) No edit may hold a
// mark.
bool cut_runs_read_at_their_ends_only(const Diffs& diffs);

// The runs diff_taking(decode(a), decode(b), true, budget) gives, merged, each kept run of more
// than 2 * `keep` + 1 characters held as its first and last `keep` characters around a mark.
CutDiffs diff_of_stretches(std::string_view a, std::string_view b, std::size_t keep, DiffBudget& budget);

}  // namespace tolvane::sql::text_patch_detail
