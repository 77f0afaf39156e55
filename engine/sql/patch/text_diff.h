// The difference between two texts as a list of kept, removed and inserted runs: their common
// start and end first, then Myers' O(ND) bisection of what is left, with long texts of several
// lines compared line by line first. The search is bounded (DiffBudget): within its steps the diff
// is minimal; past them, or once its statement must stop, what is still unsearched becomes one
// deletion and one insertion, so the diff stays correct and its time and memory stay bounded by
// its inputs (a replaced text costs its common start and end and a fixed number of steps).
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {

enum class Op : unsigned char { kDelete, kInsert, kEqual };

struct Diff {
  Op op;
  Text text;
};
using Diffs = std::vector<Diff>;

// What one diff may spend: steps of its search (a diagonal tried, a character compared) and a test
// of whether its statement must stop, asked every few thousand steps. Once either runs out, every
// search still to come answers its texts as one deletion and one insertion.
class DiffBudget {
 public:
  // Enough for a minimal diff of any two texts of a few thousand characters.
  static constexpr std::int64_t kDefaultSteps = std::int64_t{1} << 23;

  explicit DiffBudget(std::function<bool()> should_stop = {}, std::int64_t steps = kDefaultSteps)
      : should_stop_(std::move(should_stop)), left_(steps) {}

  // Spends `n` steps; false once the budget is spent or the statement must stop.
  bool take(std::int64_t n);
  std::int64_t left() const { return left_; }
  bool exhausted() const { return left_ <= 0; }
  // Whether the search was given up because its statement must stop.
  bool stopped() const { return stopped_; }

 private:
  static constexpr std::int64_t kStepsBetweenTests = 4096;
  std::function<bool()> should_stop_;
  std::int64_t left_;
  std::int64_t since_test_ = 0;
  bool stopped_ = false;
};

// The runs that turn `a` into `b`, merged (cleanup_merge). `check_lines` allows the line-by-line
// pass for long texts.
Diffs diff_main(const Text& a, const Text& b, bool check_lines, DiffBudget& budget);
// Whether the bounded search over two ASCII texts (their bytes their characters) finds no middle
// snake, as the search over the same texts decoded would not: they are then replaced whole.
bool search_finds_no_snake(std::string_view a, std::string_view b, DiffBudget& budget);
// The same over the characters of any two texts, decoded only as far as the search looks.
bool search_finds_no_snake_in_characters(std::string_view a, std::string_view b, DiffBudget& budget);
// The runs of two texts that share no common start or end, as the diff finds them once it has cut
// those off (the search by the line pass, the bisection or a text within the other).
Diffs diff_compute(Text a, Text b, bool check_lines, DiffBudget& budget);
// Each run of deletions and insertions between two kept stretches of `diffs`, compared again
// character by character in its place (the last step of a diff made line by line).
void rediff_edit_runs(Diffs& diffs, DiffBudget& budget);
// Where the bisection's middle snake of two texts meets, read from their bytes: the same place,
// at the same cost in steps, as over the texts decoded; nothing where the search finds none.
std::optional<std::pair<Index, Index>> middle_snake_of(const IndexedCharacters& a, const IndexedCharacters& b,
                                                       DiffBudget& budget);
// The same, taking both texts: the runs are made of them, so the diff holds no more than they do.
Diffs diff_taking(Text a, Text b, bool check_lines, DiffBudget& budget);
inline Diffs diff_main(const Text& a, const Text& b, bool check_lines) {
  DiffBudget budget;
  return diff_main(a, b, check_lines, budget);
}

// The first text (all but the insertions) and the second (all but the deletions).
Text text1_of(const Diffs& diffs);
Text text2_of(const Diffs& diffs);
// The number of inserted, removed or replaced characters.
Index levenshtein(const Diffs& diffs);
// The place in the second text that `loc` in the first text corresponds to.
Index x_index(const Diffs& diffs, Index loc);

}  // namespace tolvane::sql::text_patch_detail
