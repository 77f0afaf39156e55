#include "engine/sql/patch/hunk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/sql/patch/text_match.h"

namespace tolvane::sql::text_patch_detail {
namespace {

void add_context(Hunk& hunk, const Text& text) {
  if (text.empty()) return;
  Index padding = 0;
  // Widen the context until it is unique, within what a match pattern can hold (a hunk already
  // that long is not searched for, nor copied).
  constexpr Index kWidest = kMatchMaxBits - kPatchMargin - kPatchMargin;
  if (hunk.length1 < kWidest) {
    Text pattern = sub(text, hunk.start2, hunk.start2 + hunk.length1);
    while (len(pattern) < kWidest && find(text, pattern) != rfind(text, pattern, len(text))) {
      padding += kPatchMargin;
      pattern = sub(text, std::max<Index>(0, hunk.start2 - padding), hunk.start2 + hunk.length1 + padding);
    }
  }
  padding += kPatchMargin;
  const Text prefix = sub(text, std::max<Index>(0, hunk.start2 - padding), hunk.start2);
  if (!prefix.empty()) hunk.diffs.insert(hunk.diffs.begin(), {Op::kEqual, prefix});
  const Text suffix = sub(text, hunk.start2 + hunk.length1, hunk.start2 + hunk.length1 + padding);
  if (!suffix.empty()) hunk.diffs.push_back({Op::kEqual, suffix});
  hunk.start1 -= len(prefix);
  hunk.start2 -= len(prefix);
  hunk.length1 += len(prefix) + len(suffix);
  hunk.length2 += len(prefix) + len(suffix);
}

}  // namespace

std::vector<Hunk> make_hunks(const Text& text1, Diffs diffs) {
  std::vector<Hunk> hunks;
  if (diffs.empty()) return hunks;
  Hunk hunk;
  Index count1 = 0, count2 = 0;
  // The text each hunk's context is taken from: the first text until a hunk ends with runs after
  // it, then the text as the hunks so far leave it (`postpatch`, made then from both texts and
  // kept up to date from there on). A patch of one hunk copies neither text; the second text is
  // only made for a patch of several.
  const Text* prepatch = &text1;
  Text prepatch_own;
  std::optional<Text> postpatch;
  Index consumed1 = 0;  // characters of text1 the runs so far kept or removed
  Index made2 = 0;      // characters of text2 the runs so far kept or inserted
  bool several = false;
  for (std::size_t x = 1; x + 1 < diffs.size() && !several; ++x) {
    several = diffs[x].op == Op::kEqual && len(diffs[x].text) >= 2 * kPatchMargin;
  }
  const Text text2 = several ? text2_of(diffs) : Text();
  for (std::size_t x = 0; x < diffs.size(); ++x) {
    Diff& d = diffs[x];
    const Op op = d.op;
    const Index length = len(d.text);
    if (hunk.diffs.empty() && op != Op::kEqual) {
      hunk.start1 = count1;
      hunk.start2 = count2;
    }
    if (op == Op::kInsert) {
      hunk.length2 += length;
      if (postpatch) postpatch->insert(static_cast<std::size_t>(count2), d.text);
      hunk.diffs.push_back(std::move(d));
    } else if (op == Op::kDelete) {
      hunk.length1 += length;
      if (postpatch) postpatch->erase(static_cast<std::size_t>(count2), static_cast<std::size_t>(length));
      hunk.diffs.push_back(std::move(d));
    } else if (length <= 2 * kPatchMargin && !hunk.diffs.empty() && x + 1 != diffs.size()) {
      hunk.diffs.push_back(d);
      hunk.length1 += length;
      hunk.length2 += length;
    }
    if (op == Op::kEqual && length >= 2 * kPatchMargin && !hunk.diffs.empty()) {
      add_context(hunk, *prepatch);
      hunks.push_back(std::move(hunk));
      hunk = Hunk();
      if (x + 1 != diffs.size()) {
        if (!postpatch) postpatch = sub(text2, 0, made2) + sub(text1, consumed1);
        prepatch_own = *postpatch;
        prepatch = &prepatch_own;
      }
      count1 = count2;
    }
    if (op != Op::kInsert) count1 += length;
    if (op != Op::kDelete) count2 += length;
    if (op != Op::kInsert) consumed1 += length;
    if (op != Op::kDelete) made2 += length;
  }
  if (!hunk.diffs.empty()) {
    add_context(hunk, *prepatch);
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

}  // namespace tolvane::sql::text_patch_detail
