#include "engine/sql/patch/stretch_diff.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/sql/patch/diff_cleanup.h"

namespace tolvane::sql::text_patch_detail {
namespace {

// Parts of at most this many characters each are decoded and searched as characters; longer ones
// are cut further, so that every kept run between edits longer than a cut run's ends is cut.
constexpr std::size_t kDecodedPart = 64;

// The first place where `pattern` stands in `text` as characters: a match of its bytes that
// starts and ends where characters of `text` start.
std::size_t place_of(std::string_view text, std::string_view pattern) {
  for (std::size_t p = text.find(pattern); p != std::string_view::npos; p = text.find(pattern, p + 1)) {
    if (starts_character(text, p) && starts_character(text, p + pattern.size())) return p;
  }
  return std::string_view::npos;
}

bool one_line_of_bytes(std::string_view t) {
  const std::size_t at = t.find('\n');
  return at == std::string_view::npos || at + 1 == t.size();
}

class StretchSearch {
 public:
  StretchSearch(std::size_t keep, DiffBudget& budget, CutDiffs& out) : keep_(keep), budget_(budget), out_(out) {}

  // diff_main (and diff_taking) over the bytes.
  Diffs diff(std::string_view a, std::string_view b, bool check_lines) {
    if (a == b) {  // equal bytes, equal characters, and only so
      if (a.empty()) return {};
      Diffs out;
      out.push_back({Op::kEqual, kept(a)});
      return out;
    }
    std::size_t n = 0;
    while (n < a.size() && n < b.size()) {
      const Decoded da = decode_one(a, n);
      if (da.cp != decode_one(b, n).cp) break;  // one code point, one byte sequence
      n += da.bytes;
    }
    std::size_t m = 0;
    while (a.size() - m > n && b.size() - m > n) {
      const std::size_t pa = previous_character(a, a.size() - m);
      const std::size_t pb = previous_character(b, b.size() - m);
      if (a.size() - pa != b.size() - pb || decode_one(a, pa).cp != decode_one(b, pb).cp) break;
      m = a.size() - pa;
    }
    // The marks are numbered in the order their runs stand.
    Text prefix = n > 0 ? kept(a.substr(0, n)) : Text();
    Diffs diffs = compute(a.substr(n, a.size() - n - m), b.substr(n, b.size() - n - m), check_lines);
    if (n > 0) diffs.insert(diffs.begin(), {Op::kEqual, std::move(prefix)});
    if (m > 0) diffs.push_back({Op::kEqual, kept(a.substr(a.size() - m))});
    note_longest_edit(diffs);
    cleanup_merge(diffs);
    return diffs;
  }

 private:
  // compute over the bytes: a short part is decoded and searched as characters; a longer one is
  // looked for within the other, replaced whole or taken through the line pass as compute does,
  // else bisected over the bytes.
  Diffs compute(std::string_view a, std::string_view b, bool check_lines) {
    const std::size_t ca = characters(a);
    const std::size_t cb = characters(b);
    if ((ca <= kDecodedPart && cb <= kDecodedPart) || ca == 0 || cb == 0) {
      return diff_compute(decode(a), decode(b), check_lines, budget_);
    }
    const bool a_longer = ca > cb;
    const std::string_view long_text = a_longer ? a : b;
    const std::string_view short_text = a_longer ? b : a;
    const std::size_t longer = std::max(ca, cb);
    const std::size_t shorter = std::min(ca, cb);
    if (static_cast<double>(longer) * static_cast<double>(shorter) <= static_cast<double>(budget_.left())) {
      budget_.take(static_cast<std::int64_t>(longer));
      const std::size_t i = place_of(long_text, short_text);
      if (i != std::string_view::npos) {
        const Op outer = a_longer ? Op::kDelete : Op::kInsert;
        Diffs out;
        out.push_back({outer, decode(long_text.substr(0, i))});
        out.push_back({Op::kEqual, kept(short_text)});
        out.push_back({outer, decode(long_text.substr(i + short_text.size()))});
        return std::move(out);
      }
    }
    if (shorter == 1) return replaced(a, b);
    if (check_lines && ca > 100 && cb > 100 && !(one_line_of_bytes(a) && one_line_of_bytes(b))) return line_mode(a, b);
    // The notes of the characters go before the halves are searched.
    std::size_t xa = 0;
    std::size_t yb = 0;
    {
      const IndexedCharacters ia(a);
      const IndexedCharacters ib(b);
      const auto at = middle_snake_of(ia, ib, budget_);
      if (!at) return replaced(a, b);  // as the bisection does
      xa = ia.byte_of(static_cast<std::size_t>(at->first));
      yb = ib.byte_of(static_cast<std::size_t>(at->second));
    }
    Diffs diffs = diff(a.substr(0, xa), b.substr(0, yb), false);
    Diffs rest = diff(a.substr(xa), b.substr(yb), false);
    diffs.insert(diffs.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return diffs;
  }

  // The line pass over the bytes: lines are numbered by their bytes in the order they first stand
  // (any numbering that tells lines apart gives the diff the same runs), the runs of lines are
  // made into runs of characters with long kept ones cut, then cleaned up, and each run of
  // deletions and insertions is compared again character by character, as line_mode does.
  Diffs line_mode(std::string_view a, std::string_view b) {
    std::unordered_map<std::string_view, char32_t> numbers;
    const auto munge = [&](std::string_view t, std::vector<std::size_t>& starts) {
      Text out;
      std::size_t start = 0;
      while (start < t.size()) {
        const std::size_t at = t.find('\n', start);
        const std::size_t end = at == std::string_view::npos ? t.size() : at + 1;
        const auto [it, fresh] = numbers.emplace(t.substr(start, end - start), static_cast<char32_t>(numbers.size() + 1));
        out.push_back(it->second);
        starts.push_back(start);
        start = end;
      }
      starts.push_back(t.size());
      return out;
    };
    std::vector<std::size_t> starts_a, starts_b;
    const Text la = munge(a, starts_a);
    const Text lb = munge(b, starts_b);
    const Diffs line_diffs = diff_main(la, lb, false, budget_);
    numbers = {};
    Diffs diffs;
    std::size_t ia = 0, ib = 0;
    for (const Diff& d : line_diffs) {
      const std::size_t n = d.text.size();
      if (d.op == Op::kInsert) {
        diffs.push_back({d.op, decode(b.substr(starts_b[ib], starts_b[ib + n] - starts_b[ib]))});
        ib += n;
        continue;
      }
      const std::string_view run = a.substr(starts_a[ia], starts_a[ia + n] - starts_a[ia]);
      diffs.push_back({d.op, d.op == Op::kEqual ? kept(run) : decode(run)});
      ia += n;
      if (d.op == Op::kEqual) ib += n;
    }
    note_longest_edit(diffs);
    cleanup_semantic(diffs);
    if (!cut_runs_read_at_their_ends_only(diffs)) out_.unsure = true;
    rediff_edit_runs(diffs, budget_);
    return diffs;
  }

  Diffs replaced(std::string_view a, std::string_view b) {
    Diffs out;
    out.push_back({Op::kDelete, decode(a)});
    out.push_back({Op::kInsert, decode(b)});
    return std::move(out);
  }

  void note_longest_edit(const Diffs& diffs) { out_.longest_edit = std::max(out_.longest_edit, longest_edit_bound(diffs)); }

  // A kept run's characters, or its two ends around a mark when it is longer.
  Text kept(std::string_view run) {
    const std::size_t count = characters(run);
    if (count <= 2 * keep_ + 1) return decode(run);
    const std::size_t head = advance(run, 0, keep_);
    const std::size_t tail = retreat(run, run.size(), keep_);
    Text out = decode(run.substr(0, head));
    out.push_back(kCutMark + static_cast<char32_t>(out_.cuts.size()));
    out += decode(run.substr(tail));
    out_.cuts.push_back({static_cast<Index>(count - 2 * keep_), tail - head});
    return out;
  }

  std::size_t keep_;
  DiffBudget& budget_;
  CutDiffs& out_;
};

}  // namespace

bool holds_cut_mark(const Text& run) { return std::any_of(run.begin(), run.end(), is_cut_mark); }

Index longest_edit_bound(const Diffs& diffs) {
  // The edits between two cut runs (or the text's ends) and the kept runs between them, as the
  // clean-ups may join them: a kept run no longer than the edits beside it may be folded into
  // them (it becomes a deletion and an insertion) or slid away, so neighbours joined across
  // every such run, again and again, bound what any edit becomes. A kept run before the first
  // edit or after the last one joins nothing.
  Index longest = 0;
  std::vector<Index> edits;  // alternately: edits, then the kept run after them
  const auto settle = [&]() {
    if (!edits.empty() && edits.size() % 2 == 0) edits.pop_back();  // a kept run after the last edits
    bool joined = true;
    while (joined) {
      joined = false;
      for (std::size_t i = 1; i + 1 < edits.size(); i += 2) {
        if (edits[i] <= std::max(edits[i - 1], edits[i + 1])) {
          edits[i - 1] += 2 * edits[i] + edits[i + 1];
          edits.erase(edits.begin() + static_cast<std::ptrdiff_t>(i), edits.begin() + static_cast<std::ptrdiff_t>(i + 2));
          joined = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < edits.size(); i += 2) longest = std::max(longest, edits[i]);
    edits.clear();
  };
  for (const Diff& d : diffs) {
    if (d.op == Op::kEqual) {
      if (holds_cut_mark(d.text)) {
        settle();
      } else if (!edits.empty()) {
        if (edits.size() % 2 == 0) edits.back() += len(d.text);
        else edits.push_back(len(d.text));
      }
      continue;
    }
    if (edits.size() % 2 == 0) edits.push_back(0);
    edits.back() += len(d.text);
  }
  settle();
  return longest;
}

bool cut_runs_read_at_their_ends_only(const Diffs& diffs) {
  for (std::size_t p = 0; p < diffs.size(); ++p) {
    if (diffs[p].op == Op::kEqual) continue;
    if (holds_cut_mark(diffs[p].text)) return false;
    if (p == 0 || p + 1 >= diffs.size() || diffs[p - 1].op != Op::kEqual || diffs[p + 1].op != Op::kEqual) continue;
    const Text& edit = diffs[p].text;
    const Text& next = diffs[p + 1].text;
    const auto mark = std::find_if(next.begin(), next.end(), is_cut_mark);
    if (mark == next.end()) continue;
    const auto before_mark = static_cast<std::size_t>(mark - next.begin());
    std::size_t slide = 0;
    while (slide < before_mark && next[slide] == (slide < edit.size() ? edit[slide] : next[slide - edit.size()])) ++slide;
    if (slide + 8 >= before_mark) return false;
  }
  return true;
}

CutDiffs diff_of_stretches(std::string_view a, std::string_view b, std::size_t keep, DiffBudget& budget) {
  CutDiffs out;
  StretchSearch search(keep, budget, out);
  out.diffs = search.diff(a, b, true);
  return out;
}

}  // namespace tolvane::sql::text_patch_detail
