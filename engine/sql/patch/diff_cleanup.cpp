/*
 * Rewrites a list of deletions, insertions and equalities in place so that it reads better while
 * still turning the same old text into the same new text. The widest pass folds short equalities
 * into the edits around them, merges the result if it folded anything, slides single edits to
 * natural boundaries, and finally turns large overlaps between a deletion and an insertion back
 * into equalities. That last step looks for a deletion directly followed by an insertion, which is
 * the order the merge leaves them in. The loops change the list they walk, so their index has to
 * follow the inserts and erases.
 */
#include "engine/sql/patch/diff_cleanup.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace tolvane::sql::text_patch_detail {
namespace {

// How many characters at the end of `a` equal the start of `b`: the longest border of b + a,
// found in one pass (the prefix function), so long texts of repeated characters cost linear time.
Index common_overlap(const Text& a, const Text& b) { return longest_overlap(a, b); }

// Only ASCII letters and digits count. A letter of another script is neither alphanumeric nor a
// space, so semantic_score treats it like punctuation.
bool is_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }
bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool blank_line_end(const Text& t) {  // \n\r?\n at the end
  const Index n = len(t);
  if (n >= 2 && t[static_cast<std::size_t>(n - 1)] == U'\n' && t[static_cast<std::size_t>(n - 2)] == U'\n') return true;
  return n >= 3 && t[static_cast<std::size_t>(n - 1)] == U'\n' && t[static_cast<std::size_t>(n - 2)] == U'\r' &&
         t[static_cast<std::size_t>(n - 3)] == U'\n';
}
// Each of the two line breaks may have its own carriage return, so "\n\r\n" matches too. A
// carriage return without a line feed after it does not.
bool blank_line_start(const Text& t) {  // \r?\n\r?\n at the start
  std::size_t i = 0;
  if (i < t.size() && t[i] == U'\r') ++i;
  if (i >= t.size() || t[i] != U'\n') return false;
  ++i;
  if (i < t.size() && t[i] == U'\r') ++i;
  return i < t.size() && t[i] == U'\n';
}

// How good a boundary between the two texts is, 6 (best: an end) to 0 (inside a word).
int semantic_score(const Text& one, const Text& two) {
  // An empty side means the boundary lies at an end of the text. This test also has to come first,
  // because back() and front() below need a character to read.
  if (one.empty() || two.empty()) return 6;
  const char32_t c1 = one.back();
  const char32_t c2 = two.front();
  const bool non_alnum1 = !is_alnum(c1);
  const bool non_alnum2 = !is_alnum(c2);
  const bool space1 = non_alnum1 && is_space(c1);
  const bool space2 = non_alnum2 && is_space(c2);
  const bool break1 = space1 && (c1 == U'\r' || c1 == U'\n');
  const bool break2 = space2 && (c2 == U'\r' || c2 == U'\n');
  // The cases run from best to worst and the first match wins. A line break scores 5 when it
  // belongs to a blank line and 4 otherwise.
  if ((break1 && blank_line_end(one)) || (break2 && blank_line_start(two))) return 5;
  if (break1 || break2) return 4;
  // Punctuation followed by a space, as between "end." and " Next", beats a plain space because it
  // looks like the end of a sentence.
  if (non_alnum1 && !space1 && space2) return 3;
  if (space1 || space2) return 2;
  if (non_alnum1 || non_alnum2) return 1;
  return 0;
}

}  // namespace

void cleanup_merge(Diffs& diffs) {
  bool changes = true;
  while (changes) {
    changes = false;
    // The empty equality at the end is a sentinel: runs are only processed on reaching an
    // equality, so without it a trailing run of edits would never be merged.
    diffs.push_back({Op::kEqual, Text()});
    std::size_t pointer = 0;
    std::size_t count_delete = 0;
    std::size_t count_insert = 0;
    Text text_delete;
    Text text_insert;
    while (pointer < diffs.size()) {
      if (diffs[pointer].op == Op::kInsert) {
        ++count_insert;
        text_insert += diffs[pointer].text;
        ++pointer;
      } else if (diffs[pointer].op == Op::kDelete) {
        ++count_delete;
        text_delete += diffs[pointer].text;
        ++pointer;
      } else {
        // The counters hold the edits since the last equality. One edit alone needs no merging;
        // two or more are rewritten as at most one deletion followed by one insertion.
        if (count_delete + count_insert > 1) {
          if (count_delete != 0 && count_insert != 0) {
            // Deleting "abc" and inserting "abd" share "ab", which moves into the equality before
            // the run, leaving a deletion of "c" and an insertion of "d".
            Index n = common_prefix(text_insert, text_delete);
            if (n != 0) {
              // Index of the entry just before the run, or -1 when the run opens the list. The
              // signed type is what makes -1 possible.
              const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(pointer - count_delete - count_insert) - 1;
              if (x >= 0 && diffs[static_cast<std::size_t>(x)].op == Op::kEqual) {
                diffs[static_cast<std::size_t>(x)].text += sub(text_insert, 0, n);
              } else {
                diffs.insert(diffs.begin(), {Op::kEqual, sub(text_insert, 0, n)});
                // The new first entry shifts everything up by one, so the index must follow to
                // stay on the equality that ended the run.
                ++pointer;
              }
              text_insert = sub(text_insert, n);
              text_delete = sub(text_delete, n);
            }
            n = common_suffix(text_insert, text_delete);
            if (n != 0) {
              // A shared ending goes to the front of the equality that follows. That may be the
              // sentinel, which then holds real text and is kept.
              diffs[pointer].text = sub(text_insert, len(text_insert) - n) + diffs[pointer].text;
              text_insert = sub(text_insert, 0, len(text_insert) - n);
              text_delete = sub(text_delete, 0, len(text_delete) - n);
            }
          }
          Diffs fresh;
          if (!text_delete.empty()) fresh.push_back({Op::kDelete, text_delete});
          if (!text_insert.empty()) fresh.push_back({Op::kInsert, text_insert});
          pointer -= count_delete + count_insert;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer),
                      diffs.begin() + static_cast<std::ptrdiff_t>(pointer + count_delete + count_insert));
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(pointer), fresh.begin(), fresh.end());
          // Skips the rewritten edits and the equality after them.
          pointer += fresh.size() + 1;
        } else if (pointer != 0 && diffs[pointer - 1].op == Op::kEqual) {
          // Two equalities in a row become one. The index stays put because the erase brings the
          // next entry to this position.
          diffs[pointer - 1].text += diffs[pointer].text;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
        } else {
          ++pointer;
        }
        count_insert = 0;
        count_delete = 0;
        text_delete.clear();
        text_insert.clear();
      }
    }
    if (diffs.back().text.empty()) diffs.pop_back();

    // Single edits between two equalities slide sideways where that removes an equality:
    // A<ins>BA</ins>C becomes <ins>AB</ins>AC.
    std::size_t p = 1;
    // The first and last entries are left out, since a slide needs an equality on both sides.
    while (p + 1 < diffs.size()) {
      Diff& prev = diffs[p - 1];
      Diff& next = diffs[p + 1];
      if (prev.op == Op::kEqual && next.op == Op::kEqual) {
        if (ends_with(diffs[p].text, prev.text)) {
          if (!prev.text.empty()) {
            // The edit ends with the whole previous equality, so that text can move from before
            // the edit to after it. An empty equality is simply dropped.
            diffs[p].text = prev.text + sub(diffs[p].text, 0, len(diffs[p].text) - len(prev.text));
            next.text = prev.text + next.text;
          }
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(p - 1));
          // Removing an equality can bring two edits together, so the whole merge runs again until
          // a pass slides nothing.
          changes = true;
        } else if (starts_with(diffs[p].text, next.text)) {
          // The mirror case: x<ins>BA</ins>B becomes xB<ins>AB</ins>.
          prev.text += next.text;
          diffs[p].text = sub(diffs[p].text, len(next.text)) + next.text;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(p + 1));
          changes = true;
        }
      }
      ++p;
    }
  }
}

void cleanup_semantic_lossless(Diffs& diffs) {
  std::size_t pointer = 1;
  while (pointer + 1 < diffs.size()) {
    if (diffs[pointer - 1].op == Op::kEqual && diffs[pointer + 1].op == Op::kEqual) {
      Text equality1 = diffs[pointer - 1].text;
      Text edit = diffs[pointer].text;
      Text equality2 = diffs[pointer + 1].text;
      // First slides the edit as far left as it goes, so that the loop below can try every
      // position from left to right. With "my b", an inserted "ig b" and "us", the shared " b"
      // gives "my", " big" and " bus".
      const Index offset = common_suffix(equality1, edit);
      if (offset != 0) {
        const Text common = sub(edit, len(edit) - offset);
        equality1 = sub(equality1, 0, len(equality1) - offset);
        edit = common + sub(edit, 0, len(edit) - offset);
        equality2 = common + equality2;
      }
      Text best1 = equality1;
      Text best_edit = edit;
      Text best2 = equality2;
      int best_score = semantic_score(equality1, edit) + semantic_score(edit, equality2);
      // Moves the edit right by one character, which keeps both texts the same only while its
      // first character equals the one just after it.
      while (!edit.empty() && !equality2.empty() && edit.front() == equality2.front()) {
        equality1.push_back(edit.front());
        edit = sub(edit, 1) + equality2.front();
        equality2 = sub(equality2, 1);
        const int score = semantic_score(equality1, edit) + semantic_score(edit, equality2);
        // On a tie the later position wins. "my" + " big" + " bus" scores 4, and so does "my " +
        // "big " + "bus", which is therefore the one kept.
        if (score >= best_score) {
          best_score = score;
          best1 = equality1;
          best_edit = edit;
          best2 = equality2;
        }
      }
      if (diffs[pointer - 1].text != best1) {
        if (!best1.empty()) {
          diffs[pointer - 1].text = best1;
        } else {
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer - 1));
          // The edit has moved down one place, and the writes below must still hit it.
          --pointer;
        }
        diffs[pointer].text = best_edit;
        if (!best2.empty()) {
          diffs[pointer + 1].text = best2;
        } else {
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer + 1));
          --pointer;
        }
      }
    }
    ++pointer;
  }
}

void cleanup_semantic(Diffs& diffs) {
  bool changes = false;
  // Indexes of the equalities passed so far, used as a stack for stepping back after a fold.
  std::vector<std::size_t> equalities;
  std::optional<Text> last_equality;
  std::ptrdiff_t pointer = 0;
  // Lengths inserted and deleted before the last equality (1) and after it (2).
  Index ins1 = 0, del1 = 0, ins2 = 0, del2 = 0;
  while (pointer < static_cast<std::ptrdiff_t>(diffs.size())) {
    const Diff& d = diffs[static_cast<std::size_t>(pointer)];
    if (d.op == Op::kEqual) {
      equalities.push_back(static_cast<std::size_t>(pointer));
      ins1 = ins2;
      del1 = del2;
      ins2 = 0;
      del2 = 0;
      last_equality = d.text;
    } else {
      if (d.op == Op::kInsert) ins2 += len(d.text);
      else del2 += len(d.text);
      // An equality is folded when it is no longer than the larger edit total on each side.
      // Between a deleted "abc" and an inserted "def", "xy" qualifies, and the merge then gives a
      // deletion of "abcxy" and an insertion of "xydef".
      if (last_equality && !last_equality->empty() && len(*last_equality) <= std::max(ins1, del1) &&
          len(*last_equality) <= std::max(ins2, del2)) {
        const std::size_t at = equalities.back();
        // The equality becomes a deletion and an insertion of the same text. Indexes still on the
        // stack after the pop are smaller than this one, so the insert does not shift them.
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(at), {Op::kDelete, *last_equality});
        diffs[at + 1].op = Op::kInsert;
        equalities.pop_back();
        // The equality before the folded one is dropped as well, so that the walk meets it again:
        // with larger edits beside it, it may now be foldable too. From -1 the walk restarts at
        // the first entry.
        if (!equalities.empty()) equalities.pop_back();
        pointer = equalities.empty() ? -1 : static_cast<std::ptrdiff_t>(equalities.back());
        ins1 = del1 = ins2 = del2 = 0;
        last_equality.reset();
        changes = true;
      }
    }
    ++pointer;
  }
  if (changes) cleanup_merge(diffs);
  cleanup_semantic_lossless(diffs);

  std::size_t p = 1;
  while (p < diffs.size()) {
    if (diffs[p - 1].op == Op::kDelete && diffs[p].op == Op::kInsert) {
      const Text deletion = diffs[p - 1].text;
      const Text insertion = diffs[p].text;
      const Index overlap1 = common_overlap(deletion, insertion);
      const Index overlap2 = common_overlap(insertion, deletion);
      // Halves are not rounded: for a text of 5 characters an overlap of 2 is below 2.5 and is not
      // split out.
      const auto half = [](const Text& t) { return static_cast<double>(t.size()) / 2.0; };
      if (overlap1 >= overlap2) {
        if (static_cast<double>(overlap1) >= half(deletion) || static_cast<double>(overlap1) >= half(insertion)) {
          // Deleting "abcxyz" and inserting "xyzdef" overlap by 3, half of either, and become a
          // deletion of "abc", the equality "xyz" and an insertion of "def".
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(p), {Op::kEqual, sub(insertion, 0, overlap1)});
          diffs[p - 1].text = sub(deletion, 0, len(deletion) - overlap1);
          diffs[p + 1].text = sub(insertion, overlap1);
          ++p;
        }
      } else if (static_cast<double>(overlap2) >= half(deletion) || static_cast<double>(overlap2) >= half(insertion)) {
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(p), {Op::kEqual, sub(deletion, 0, overlap2)});
        // Here the insertion's end matches the deletion's start, so the two swap places: deleting
        // "xyCD" and inserting "ABxy" become an insertion of "AB", the equality "xy" and a
        // deletion of "CD".
        diffs[p - 1] = {Op::kInsert, sub(insertion, 0, len(insertion) - overlap2)};
        diffs[p + 1] = {Op::kDelete, sub(deletion, overlap2)};
        ++p;
      }
      ++p;
    }
    ++p;
  }
}

}  // namespace tolvane::sql::text_patch_detail
