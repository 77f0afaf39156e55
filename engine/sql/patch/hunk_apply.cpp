/*
 * Finds the place of each hunk in a text and carries out its edits there. The hunks are first
 * padded at both ends and cut to lengths the matcher can search for, and the text gets the same
 * padding. The hunks are then tried in list order, each against the text as the earlier ones left
 * it. One found exactly is swapped in as a block, one found roughly has its edits mapped through a
 * diff, and one not found is left out. The padding comes off last, because positions count it
 * until then.
 */
#include "engine/sql/patch/hunk_apply.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/sql/patch/diff_cleanup.h"
#include "engine/sql/patch/text_diff.h"
#include "engine/sql/patch/text_match.h"

namespace tolvane::sql::text_patch_detail {
namespace {

constexpr double kPatchDeleteThreshold = 0.5;

// Context of patch-margin characters (1 to 4) on both ends, so that hunks at the very start or
// end of the text can still be matched.
Text add_padding(std::vector<Hunk>& hunks) {
  Text padding;
  for (Index x = 1; x <= kPatchMargin; ++x) padding.push_back(static_cast<char32_t>(x));
  for (Hunk& h : hunks) {
    h.start1 += kPatchMargin;
    h.start2 += kPatchMargin;
  }
  Hunk& first = hunks.front();
  // A first hunk without leading context, or one read from a bare header with no runs, takes the
  // whole padding. Its start goes back over what was added, so a hunk at position 0 (0 + 4 - 4)
  // begins on the first padding character.
  if (first.diffs.empty() || first.diffs.front().op != Op::kEqual) {
    first.diffs.insert(first.diffs.begin(), {Op::kEqual, padding});
    first.start1 -= kPatchMargin;
    first.start2 -= kPatchMargin;
    first.length1 += kPatchMargin;
    first.length2 += kPatchMargin;
  } else if (kPatchMargin > len(first.diffs.front().text)) {
    Text& t = first.diffs.front().text;
    const Index extra = kPatchMargin - len(t);
    // Only the gap is filled, with the characters that stand directly before the text: a context
    // of 1 has extra 3 and gets characters 2, 3 and 4.
    t = sub(padding, len(t)) + t;
    first.start1 -= extra;
    first.start2 -= extra;
    first.length1 += extra;
    first.length2 += extra;
  }
  Hunk& last = hunks.back();
  // At this end the starts stay put. With a single hunk this is the one just padded, so its runs
  // are looked at afresh.
  if (last.diffs.empty() || last.diffs.back().op != Op::kEqual) {
    last.diffs.push_back({Op::kEqual, padding});
    last.length1 += kPatchMargin;
    last.length2 += kPatchMargin;
  } else if (kPatchMargin > len(last.diffs.back().text)) {
    Text& t = last.diffs.back().text;
    const Index extra = kPatchMargin - len(t);
    t += sub(padding, 0, extra);
    last.length1 += extra;
    last.length2 += extra;
  }
  return padding;
}

// Hunks longer than a match pattern are cut into chunks that fit.
void split_max(std::vector<Hunk>& hunks) {
  constexpr Index kSize = kMatchMaxBits;
  std::ptrdiff_t x = 0;
  while (x < static_cast<std::ptrdiff_t>(hunks.size())) {
    if (hunks[static_cast<std::size_t>(x)].length1 <= kSize) {
      ++x;
      continue;
    }
    Hunk big = std::move(hunks[static_cast<std::size_t>(x)]);
    hunks.erase(hunks.begin() + x);
    // Steps back so that each chunk goes in at ++x and the ++x after the loop lands behind the
    // last one. For a big hunk at 0 cut in two: -1, chunks at 0 and 1, then 2. This is why x is
    // signed.
    --x;
    Index start1 = big.start1;
    Index start2 = big.start2;
    Text precontext;
    std::size_t next = 0;  // the first diff of `big` still to place
    while (next < big.diffs.size()) {
      Hunk chunk;
      bool empty = true;
      chunk.start1 = start1 - len(precontext);
      chunk.start2 = start2 - len(precontext);
      if (!precontext.empty()) {
        chunk.length1 = chunk.length2 = len(precontext);
        chunk.diffs.push_back({Op::kEqual, precontext});
      }
      // Leaves room for the trailing context. Only length1 is limited, since the text before the
      // edit is what gets searched for, so an insertion goes in whole at any length.
      while (next < big.diffs.size() && chunk.length1 < kSize - kPatchMargin) {
        Diff& d = big.diffs[next];
        if (d.op == Op::kInsert) {
          chunk.length2 += len(d.text);
          start2 += len(d.text);
          chunk.diffs.push_back(std::move(d));
          ++next;
          // Such a long deletion stays whole if only leading context precedes it. It takes length1
          // past the limit, which ends this loop, and apply_hunks matches just its two ends.
          empty = false;
        } else if (d.op == Op::kDelete && chunk.diffs.size() == 1 && chunk.diffs.front().op == Op::kEqual &&
                   len(d.text) > 2 * kSize) {
          chunk.length1 += len(d.text);
          start1 += len(d.text);
          empty = false;
          chunk.diffs.push_back(std::move(d));
          ++next;
        } else {
          // The loop condition leaves room for at least one character here, so each pass makes
          // progress; the rest of the run stays in `big` for the next chunk.
          const Text part = sub(d.text, 0, kSize - chunk.length1 - kPatchMargin);
          chunk.length1 += len(part);
          start1 += len(part);
          if (d.op == Op::kEqual) {
            chunk.length2 += len(part);
            start2 += len(part);
          } else {
            empty = false;
          }
          chunk.diffs.push_back({d.op, part});
          if (part == d.text) ++next;
          else d.text = sub(d.text, len(part));
        }
      }
      // Taken from the text after the edits, because this chunk will already be applied when the
      // next one is searched for.
      precontext = text2_of(chunk.diffs);
      precontext = sub(precontext, len(precontext) - kPatchMargin);
      Text postcontext;
      // The trailing context is text not edited yet, so insertions are left out. start1 and start2
      // do not move over it: the next chunk places the same characters again.
      for (std::size_t k = next; k < big.diffs.size() && len(postcontext) < kPatchMargin; ++k) {
        if (big.diffs[k].op != Op::kInsert) postcontext += big.diffs[k].text;
      }
      postcontext = sub(postcontext, 0, kPatchMargin);
      if (!postcontext.empty()) {
        chunk.length1 += len(postcontext);
        chunk.length2 += len(postcontext);
        if (!chunk.diffs.empty() && chunk.diffs.back().op == Op::kEqual) chunk.diffs.back().text += postcontext;
        else chunk.diffs.push_back({Op::kEqual, postcontext});
      }
      // A chunk of context alone has nothing to apply and is dropped; start1 and start2 have
      // already counted its characters.
      if (!empty) {
        ++x;
        hunks.insert(hunks.begin() + x, std::move(chunk));
      }
    }
    ++x;
  }
}

}  // namespace

// The match position, or the failure returned from the enclosing function.
#define TRY_TEXT(...)                                                   \
  ({                                                                    \
    auto tolvane_text_result_ = (__VA_ARGS__);                          \
    if (!tolvane_text_result_) return std::unexpected(tolvane_text_result_.error()); \
    *tolvane_text_result_;                                              \
  })

Text pad_and_chunk(std::vector<Hunk>& hunks) {
  if (hunks.empty()) return {};
  // Padding goes first because it lengthens hunks and may push one over the limit that split_max
  // enforces.
  Text padding = add_padding(hunks);
  split_max(hunks);
  return padding;
}

std::expected<Text, TextPatchError> apply_hunks(std::vector<Hunk> hunks, std::string_view bytes) {
  if (hunks.empty()) return decode(bytes);
  const Text padding = pad_and_chunk(hunks);
  // The text is decoded once into room for the padding and every insertion, and edited there in
  // place: it is held once, never copied whole around an edit.
  std::size_t room = bytes.size() + 2 * padding.size();  // (no more characters than bytes)
  for (const Hunk& h : hunks) {
    for (const Diff& d : h.diffs) {
      if (d.op == Op::kInsert) room += d.text.size();
    }
  }
  Text text;
  text.reserve(room);
  text = padding;
  decode_to(bytes, text);
  text += padding;
  // The characters [from, to) of the text, both clamped to it, replaced by `by`.
  const auto replace = [&](Index from, Index to, const Text& by) {
    from = std::clamp<Index>(from, 0, len(text));
    to = std::clamp<Index>(to, from, len(text));
    text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), by);
  };
  Index delta = 0;
  for (const Hunk& h : hunks) {
    const Index expected_loc = h.start2 + delta;
    const Text text1 = text1_of(h.diffs);
    Index start_loc;
    Index end_loc = -1;
    if (len(text1) > kMatchMaxBits) {
      // Too long to match at once: match its two ends.
      start_loc = TRY_TEXT(match_main(text, sub(text1, 0, kMatchMaxBits), expected_loc));
      if (start_loc != -1) {
        end_loc = TRY_TEXT(match_main(text, sub(text1, len(text1) - kMatchMaxBits), expected_loc + len(text1) - kMatchMaxBits));
        // The tail must be found behind the head, or the two do not enclose one stretch of text.
        if (end_loc == -1 || start_loc >= end_loc) start_loc = -1;
      }
    } else {
      start_loc = TRY_TEXT(match_main(text, text1, expected_loc));
    }
    if (start_loc == -1) {
      // Later start2 values assume this hunk was applied. If it would have added 3 characters,
      // what follows lies 3 earlier than they say.
      delta -= h.length2 - h.length1;  // passed over
      continue;
    }
    delta = start_loc - expected_loc;
    const Text text2 = end_loc == -1 ? sub(text, start_loc, start_loc + len(text1))
                                     : sub(text, start_loc, end_loc + kMatchMaxBits);
    if (text1 == text2) {
      replace(start_loc, start_loc + len(text1), text2_of(h.diffs));
      continue;
    }
    // An imperfect match: map the hunk's edits onto what was found.
    Diffs diffs = diff_main(text1, text2, false);
    // A long hunk was matched by its ends only, so its middle is judged here. For 1000 characters
    // a distance of 500 is still accepted, 501 is not.
    if (len(text1) > kMatchMaxBits &&
        static_cast<double>(levenshtein(diffs)) / static_cast<double>(len(text1)) > kPatchDeleteThreshold) {
      continue;  // too different: passed over
    }
    cleanup_semantic_lossless(diffs);
    Index index1 = 0;
    Index index2 = 0;
    for (const Diff& d : h.diffs) {
      if (d.op != Op::kEqual) index2 = x_index(diffs, index1);
      if (d.op == Op::kInsert) {
        replace(start_loc + index2, start_loc + index2, d.text);
      } else if (d.op == Op::kDelete) {
        replace(start_loc + index2, start_loc + x_index(diffs, index1 + len(d.text)), Text());
      }
      // Deleted characters are not counted, because the text being edited in place has already
      // lost them.
      if (d.op != Op::kDelete) index1 += len(d.text);
    }
  }
  // The padding cut off both ends, as far as the text still holds it.
  const Index from = std::min(len(padding), len(text));
  // The tail goes first, while its position still holds. If only 6 characters are left, `from` is
  // 4, so 2 go here and 4 below, and neither erase starts past the end.
  text.erase(static_cast<std::size_t>(std::max(from, len(text) - len(padding))));
  text.erase(0, static_cast<std::size_t>(from));
  return text;
}

#undef TRY_TEXT

}  // namespace tolvane::sql::text_patch_detail
