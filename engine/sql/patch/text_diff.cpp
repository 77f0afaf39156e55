#include "engine/sql/patch/text_diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/patch/diff_cleanup.h"

namespace tolvane::sql::text_patch_detail {

bool DiffBudget::take(std::int64_t n) {
  if (left_ <= 0) return false;
  left_ -= n;
  since_test_ += n;
  if (since_test_ >= kStepsBetweenTests) {
    since_test_ = 0;
    if (should_stop_ && should_stop_()) {
      stopped_ = true;
      left_ = 0;
    }
  }
  return left_ > 0;
}

namespace {

Diffs replaced(Text a, Text b) {
  Diffs out;
  out.reserve(2);
  out.push_back({Op::kDelete, std::move(a)});
  out.push_back({Op::kInsert, std::move(b)});
  return out;
}

Diffs bisect_split(const Text& a, const Text& b, Index x, Index y, DiffBudget& budget) {
  Diffs diffs = diff_main(sub(a, 0, x), sub(b, 0, y), false, budget);
  Diffs rest = diff_main(sub(a, x), sub(b, y), false, budget);
  diffs.insert(diffs.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return diffs;
}

// Where the middle snake of Myers' O(ND) algorithm meets, or nothing once the search has reached
// as far as the budget lets it. Each edit distance d tried costs at least d steps, so the search
// goes no further than the budget reaches: its arrays are sized for that, not for the texts. Any
// texts that index by character (Text, or the bytes of an ASCII text).
template <class T>
std::optional<std::pair<Index, Index>> middle_snake(const T& a, const T& b, DiffBudget& budget) {
  const Index la = static_cast<Index>(a.size());
  const Index lb = static_cast<Index>(b.size());
  const double steps_left = static_cast<double>(std::max<std::int64_t>(budget.left(), 0));
  const Index reach = static_cast<Index>(std::sqrt(2.0 * steps_left)) + 2;
  const Index max_d = std::min<Index>((la + lb + 1) / 2, reach);
  if (budget.exhausted() || max_d <= 1) return std::nullopt;
  const Index v_offset = max_d;
  const Index v_length = 2 * max_d;
  std::vector<Index> v1(static_cast<std::size_t>(v_length), -1);
  std::vector<Index> v2(static_cast<std::size_t>(v_length), -1);
  v1[static_cast<std::size_t>(v_offset + 1)] = 0;
  v2[static_cast<std::size_t>(v_offset + 1)] = 0;
  const Index delta = la - lb;
  const bool front = delta % 2 != 0;
  Index k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  const auto at = [](std::vector<Index>& v, Index i) -> Index& { return v[static_cast<std::size_t>(i)]; };
  const auto ch = [](const T& t, Index i) { return t[static_cast<std::size_t>(i)]; };
  for (Index d = 0; d < max_d; ++d) {
    std::int64_t steps = 0;
    for (Index k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
      const Index k1_offset = v_offset + k1;
      Index x1;
      if (k1 == -d || (k1 != d && at(v1, k1_offset - 1) < at(v1, k1_offset + 1))) x1 = at(v1, k1_offset + 1);
      else x1 = at(v1, k1_offset - 1) + 1;
      Index y1 = x1 - k1;
      const Index x1_from = x1;
      while (x1 < la && y1 < lb && ch(a, x1) == ch(b, y1)) {
        ++x1;
        ++y1;
      }
      steps += 1 + (x1 - x1_from);
      at(v1, k1_offset) = x1;
      if (x1 > la) {
        k1end += 2;
      } else if (y1 > lb) {
        k1start += 2;
      } else if (front) {
        const Index k2_offset = v_offset + delta - k1;
        if (k2_offset >= 0 && k2_offset < v_length && at(v2, k2_offset) != -1) {
          const Index x2 = la - at(v2, k2_offset);
          if (x1 >= x2) return std::pair<Index, Index>(x1, y1);
        }
      }
    }
    for (Index k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
      const Index k2_offset = v_offset + k2;
      Index x2;
      if (k2 == -d || (k2 != d && at(v2, k2_offset - 1) < at(v2, k2_offset + 1))) x2 = at(v2, k2_offset + 1);
      else x2 = at(v2, k2_offset - 1) + 1;
      Index y2 = x2 - k2;
      const Index x2_from = x2;
      while (x2 < la && y2 < lb && ch(a, la - x2 - 1) == ch(b, lb - y2 - 1)) {
        ++x2;
        ++y2;
      }
      steps += 1 + (x2 - x2_from);
      at(v2, k2_offset) = x2;
      if (x2 > la) {
        k2end += 2;
      } else if (y2 > lb) {
        k2start += 2;
      } else if (!front) {
        const Index k1_offset = v_offset + delta - k2;
        if (k1_offset >= 0 && k1_offset < v_length && at(v1, k1_offset) != -1) {
          const Index x1 = at(v1, k1_offset);
          const Index y1 = v_offset + x1 - k1_offset;
          if (x1 >= la - x2) return std::pair<Index, Index>(x1, y1);
        }
      }
    }
    if (!budget.take(steps)) break;
  }
  return std::nullopt;
}

// The middle snake, then the two halves on their own; the texts replaced whole when the search
// finds none within its budget.
Diffs bisect(Text a, Text b, DiffBudget& budget) {
  if (const auto at = middle_snake(a, b, budget)) return bisect_split(a, b, at->first, at->second, budget);
  return replaced(std::move(a), std::move(b));
}

// Lines become single characters (their number in a table), so that long texts are first
// compared line by line.
struct LineTable {
  std::vector<Text> lines{Text()};  // number 0 is never used
  std::map<Text, char32_t> numbers;

  Text munge(const Text& t) {
    Text out;
    Index start = 0;
    while (start < len(t)) {
      Index end = find(t, Text(1, U'\n'), start);
      if (end == -1) end = len(t) - 1;
      const Text line = sub(t, start, end + 1);
      auto it = numbers.find(line);
      if (it == numbers.end()) {
        it = numbers.emplace(line, static_cast<char32_t>(lines.size())).first;
        lines.push_back(line);
      }
      out.push_back(it->second);
      start = end + 1;
    }
    return out;
  }
};

// Whether `t` holds one line at most (a line break, if any, is its last character).
bool one_line(const Text& t) {
  const Index at = find(t, Text(1, U'\n'));
  return at == -1 || at == len(t) - 1;
}

Diffs line_mode(const Text& a, const Text& b, DiffBudget& budget) {
  LineTable table;
  const Text la = table.munge(a);
  const Text lb = table.munge(b);
  Diffs diffs = diff_main(la, lb, false, budget);
  for (Diff& d : diffs) {
    Text text;
    for (const char32_t n : d.text) text += table.lines[n];
    d.text = std::move(text);
  }
  cleanup_semantic(diffs);
  rediff_edit_runs(diffs, budget);
  return diffs;
}

Diffs compute(Text a, Text b, bool check_lines, DiffBudget& budget) {
  if (a.empty()) return {{Op::kInsert, std::move(b)}};
  if (b.empty()) return {{Op::kDelete, std::move(a)}};
  const bool a_longer = a.size() > b.size();
  const Text& long_text = a_longer ? a : b;
  const Text& short_text = a_longer ? b : a;
  // One text within the other, when looking costs what the budget allows (a search may take the
  // product of the lengths); else the bisection finds it as well.
  const double look = static_cast<double>(long_text.size()) * static_cast<double>(short_text.size());
  if (look <= static_cast<double>(budget.left())) {
    budget.take(static_cast<std::int64_t>(long_text.size()));
    const Index i = find(long_text, short_text);
    if (i != -1) {
      const Op outer = a_longer ? Op::kDelete : Op::kInsert;
      return {{outer, sub(long_text, 0, i)}, {Op::kEqual, short_text}, {outer, sub(long_text, i + len(short_text))}};
    }
  }
  if (short_text.size() == 1) return replaced(std::move(a), std::move(b));
  // Without a time limit the half-match shortcut is not taken: the diff stays minimal. Texts of
  // one line each go to the bisection at once, as the line pass would send them.
  if (check_lines && a.size() > 100 && b.size() > 100 && !(one_line(a) && one_line(b))) {
    return line_mode(a, b, budget);
  }
  return bisect(std::move(a), std::move(b), budget);
}

}  // namespace

void rediff_edit_runs(Diffs& diffs, DiffBudget& budget) {
  diffs.push_back({Op::kEqual, Text()});
  std::size_t pointer = 0;
  std::size_t count_delete = 0;
  std::size_t count_insert = 0;
  Text text_delete;
  Text text_insert;
  while (pointer < diffs.size()) {
    switch (diffs[pointer].op) {
      case Op::kInsert:
        ++count_insert;
        text_insert += diffs[pointer].text;
        break;
      case Op::kDelete:
        ++count_delete;
        text_delete += diffs[pointer].text;
        break;
      case Op::kEqual:
        if (count_delete >= 1 && count_insert >= 1) {
          Diffs sub_diffs = diff_main(text_delete, text_insert, false, budget);
          const std::size_t first = pointer - count_delete - count_insert;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(first), diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(sub_diffs.begin()),
                       std::make_move_iterator(sub_diffs.end()));
          pointer = first + sub_diffs.size();
        }
        count_insert = 0;
        count_delete = 0;
        text_delete.clear();
        text_insert.clear();
        break;
    }
    ++pointer;
  }
  diffs.pop_back();
}

Diffs diff_compute(Text a, Text b, bool check_lines, DiffBudget& budget) {
  return compute(std::move(a), std::move(b), check_lines, budget);
}

std::optional<std::pair<Index, Index>> middle_snake_of(const IndexedCharacters& a, const IndexedCharacters& b,
                                                       DiffBudget& budget) {
  return middle_snake(a, b, budget);
}

Diffs diff_main(const Text& a, const Text& b, bool check_lines, DiffBudget& budget) {
  if (a == b) {
    if (a.empty()) return {};
    return {{Op::kEqual, a}};
  }
  // Only what lies between the common start and end is copied.
  const Index n = common_prefix(a, b);
  const Index rest = std::min(len(a), len(b)) - n;
  Index m = 0;
  while (m < rest && a[a.size() - 1 - static_cast<std::size_t>(m)] == b[b.size() - 1 - static_cast<std::size_t>(m)]) ++m;
  Diffs diffs = compute(sub(a, n, len(a) - m), sub(b, n, len(b) - m), check_lines, budget);
  if (n > 0) diffs.insert(diffs.begin(), {Op::kEqual, sub(a, 0, n)});
  if (m > 0) diffs.push_back({Op::kEqual, sub(a, len(a) - m)});
  cleanup_merge(diffs);
  return diffs;
}

namespace {

// Whether no byte value occurs in both texts: for ASCII texts, whether they share no character.
bool no_byte_in_common(std::string_view a, std::string_view b) {
  std::array<bool, 256> in_a{};
  for (const char c : a) in_a[static_cast<unsigned char>(c)] = true;
  return std::none_of(b.begin(), b.end(), [&](char c) { return in_a[static_cast<unsigned char>(c)]; });
}

// Whether no character occurs in both texts (a byte that starts no character reads as one of its
// own). Equal characters are equal bytes, so texts of no byte in common are told without decoding;
// else the first text's characters are gathered in a set of its own on the stack, which holds the
// few characters of one script: a text of more characters than it holds is left to the search.
bool no_character_in_common(std::string_view a, std::string_view b) {
  if (no_byte_in_common(a, b)) return true;
  std::array<char32_t, 512> in_a;  // sorted
  std::size_t held = 0;
  for (std::size_t i = 0; i < a.size();) {
    const Decoded d = decode_one(a, i);
    i += d.bytes;
    char32_t* const end = in_a.data() + held;
    char32_t* const at = std::lower_bound(in_a.data(), end, d.cp);
    if (at != end && *at == d.cp) continue;
    if (held == in_a.size()) return false;
    std::copy_backward(at, end, end + 1);
    *at = d.cp;
    ++held;
  }
  for (std::size_t i = 0; i < b.size();) {
    const Decoded d = decode_one(b, i);
    if (std::binary_search(in_a.data(), in_a.data() + held, d.cp)) return false;
    i += d.bytes;
  }
  return true;
}

}  // namespace

// Texts that share no character cannot meet: no diagonal joins their edit graph, so a path of d
// steps from either end covers d characters of the two, and the paths from the two ends touch
// first at d = (|a| + |b|) / 2 from each, a distance the search never tries. Told at once, a text
// replaced by one of other characters costs none of the search's steps.
bool search_finds_no_snake(std::string_view a, std::string_view b, DiffBudget& budget) {
  if (no_byte_in_common(a, b)) return true;
  return !middle_snake(a, b, budget).has_value();
}

bool search_finds_no_snake_in_characters(std::string_view a, std::string_view b, DiffBudget& budget) {
  if (no_character_in_common(a, b)) return true;
  const CharactersOnDemand ca(a);
  const CharactersOnDemand cb(b);
  return !middle_snake(ca, cb, budget).has_value();
}

Diffs diff_taking(Text a, Text b, bool check_lines, DiffBudget& budget) {
  if (a == b) {
    if (a.empty()) return {};
    return {{Op::kEqual, std::move(a)}};
  }
  // The common start and end are cut off in place: the texts are never copied whole.
  const Index n = common_prefix(a, b);
  Text prefix = sub(a, 0, n);
  a.erase(0, static_cast<std::size_t>(n));
  b.erase(0, static_cast<std::size_t>(n));
  const Index m = common_suffix(a, b);
  Text suffix = sub(a, len(a) - m);
  a.resize(a.size() - static_cast<std::size_t>(m));
  b.resize(b.size() - static_cast<std::size_t>(m));
  Diffs diffs = compute(std::move(a), std::move(b), check_lines, budget);
  if (!prefix.empty()) diffs.insert(diffs.begin(), {Op::kEqual, std::move(prefix)});
  if (!suffix.empty()) diffs.push_back({Op::kEqual, std::move(suffix)});
  cleanup_merge(diffs);
  return diffs;
}

Text text1_of(const Diffs& diffs) {
  Text out;
  for (const Diff& d : diffs) {
    if (d.op != Op::kInsert) out += d.text;
  }
  return out;
}

Text text2_of(const Diffs& diffs) {
  Text out;
  for (const Diff& d : diffs) {
    if (d.op != Op::kDelete) out += d.text;
  }
  return out;
}

Index levenshtein(const Diffs& diffs) {
  Index total = 0, insertions = 0, deletions = 0;
  for (const Diff& d : diffs) {
    if (d.op == Op::kInsert) {
      insertions += len(d.text);
    } else if (d.op == Op::kDelete) {
      deletions += len(d.text);
    } else {
      total += std::max(insertions, deletions);
      insertions = deletions = 0;
    }
  }
  return total + std::max(insertions, deletions);
}

// The place in the second text that `loc` in the first text corresponds to.
Index x_index(const Diffs& diffs, Index loc) {
  Index chars1 = 0, chars2 = 0, last1 = 0, last2 = 0;
  std::size_t x = 0;
  for (; x < diffs.size(); ++x) {
    if (diffs[x].op != Op::kInsert) chars1 += len(diffs[x].text);
    if (diffs[x].op != Op::kDelete) chars2 += len(diffs[x].text);
    if (chars1 > loc) break;
    last1 = chars1;
    last2 = chars2;
  }
  if (x != diffs.size() && diffs[x].op == Op::kDelete) return last2;
  return last2 + (loc - last1);
}

}  // namespace tolvane::sql::text_patch_detail
