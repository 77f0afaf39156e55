#include "engine/sql/patch/hunk.h"

#include <algorithm>
#include <utility>

#include "engine/sql/patch/text_match.h"

namespace tolvane::sql::text_patch_detail {
namespace {

void add_context(Hunk& hunk, const Text& text) {
  if (text.empty()) return;
  Text pattern = sub(text, hunk.start2, hunk.start2 + hunk.length1);
  Index padding = 0;
  // Widen the context until it is unique, within what a match pattern can hold.
  while (find(text, pattern) != rfind(text, pattern, len(text)) &&
         len(pattern) < kMatchMaxBits - kPatchMargin - kPatchMargin) {
    padding += kPatchMargin;
    pattern = sub(text, std::max<Index>(0, hunk.start2 - padding), hunk.start2 + hunk.length1 + padding);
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

std::vector<Hunk> make_hunks(const Text& text1, const Diffs& diffs) {
  std::vector<Hunk> hunks;
  if (diffs.empty()) return hunks;
  Hunk hunk;
  Index count1 = 0, count2 = 0;
  Text prepatch = text1;
  Text postpatch = text1;
  for (std::size_t x = 0; x < diffs.size(); ++x) {
    const Diff& d = diffs[x];
    if (hunk.diffs.empty() && d.op != Op::kEqual) {
      hunk.start1 = count1;
      hunk.start2 = count2;
    }
    if (d.op == Op::kInsert) {
      hunk.diffs.push_back(d);
      hunk.length2 += len(d.text);
      postpatch = sub(postpatch, 0, count2) + d.text + sub(postpatch, count2);
    } else if (d.op == Op::kDelete) {
      hunk.length1 += len(d.text);
      hunk.diffs.push_back(d);
      postpatch = sub(postpatch, 0, count2) + sub(postpatch, count2 + len(d.text));
    } else if (len(d.text) <= 2 * kPatchMargin && !hunk.diffs.empty() && x + 1 != diffs.size()) {
      hunk.diffs.push_back(d);
      hunk.length1 += len(d.text);
      hunk.length2 += len(d.text);
    }
    if (d.op == Op::kEqual && len(d.text) >= 2 * kPatchMargin && !hunk.diffs.empty()) {
      add_context(hunk, prepatch);
      hunks.push_back(std::move(hunk));
      hunk = Hunk();
      prepatch = postpatch;
      count1 = count2;
    }
    if (d.op != Op::kInsert) count1 += len(d.text);
    if (d.op != Op::kDelete) count2 += len(d.text);
  }
  if (!hunk.diffs.empty()) {
    add_context(hunk, prepatch);
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

}  // namespace tolvane::sql::text_patch_detail
