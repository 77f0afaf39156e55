#include "engine/sql/patch/text_patch.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::sql {
namespace {

using Text = std::u32string;
using Index = std::int64_t;  // signed: hunk starts may be moved before the text's start

constexpr Index kMatchDistance = 1000;
constexpr double kMatchThreshold = 0.5;
constexpr Index kPatchMargin = 4;
constexpr Index kMatchMaxBits = 32;
constexpr double kPatchDeleteThreshold = 0.5;
// Header numbers beyond this cannot describe a real text and would only risk overflow.
constexpr Index kMaxHeaderNumber = Index{1} << 40;

// A byte that is not part of valid UTF-8 becomes the character kRawByte + byte, a code point that
// valid UTF-8 never yields (lone surrogates), and is written back as the byte itself.
constexpr char32_t kRawByte = 0xDC00;

Text decode(std::string_view s) {
  Text out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
      cp = b0 & 0x1F;
      min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
      cp = b0 & 0x0F;
      min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
      cp = b0 & 0x07;
      min = 0x10000;
    }
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kRawByte + b0);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

void encode_to(char32_t cp, std::string& out) {
  if (cp >= kRawByte + 0x80 && cp <= kRawByte + 0xFF) {
    out.push_back(static_cast<char>(cp - kRawByte));
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(const Text& t) {
  std::string out;
  out.reserve(t.size());
  for (const char32_t cp : t) encode_to(cp, out);
  return out;
}

Index len(const Text& t) { return static_cast<Index>(t.size()); }

Text sub(const Text& t, Index from, Index to) {
  from = std::clamp<Index>(from, 0, len(t));
  to = std::clamp<Index>(to, from, len(t));
  return t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}
Text sub(const Text& t, Index from) { return sub(t, from, len(t)); }

Index find(const Text& t, const Text& pattern, Index from = 0) {
  if (from > len(t)) return -1;
  const auto at = t.find(pattern, static_cast<std::size_t>(std::max<Index>(from, 0)));
  return at == Text::npos ? -1 : static_cast<Index>(at);
}
// The last match that starts at or before `from`.
Index rfind(const Text& t, const Text& pattern, Index from) {
  if (from < 0) return -1;
  const auto at = t.rfind(pattern, static_cast<std::size_t>(from));
  return at == Text::npos ? -1 : static_cast<Index>(at);
}

bool ends_with(const Text& t, const Text& s) { return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0; }
bool starts_with(const Text& t, const Text& s) { return t.compare(0, s.size(), s) == 0; }

// ---- diff ----

enum class Op : unsigned char { kDelete, kInsert, kEqual };

struct Diff {
  Op op;
  Text text;
};
using Diffs = std::vector<Diff>;

Index common_prefix(const Text& a, const Text& b) {
  const Index n = std::min(len(a), len(b));
  Index i = 0;
  while (i < n && a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(i)]) ++i;
  return i;
}

Index common_suffix(const Text& a, const Text& b) {
  const Index n = std::min(len(a), len(b));
  Index i = 0;
  while (i < n && a[a.size() - 1 - static_cast<std::size_t>(i)] == b[b.size() - 1 - static_cast<std::size_t>(i)]) ++i;
  return i;
}

// How many characters at the end of `a` equal the start of `b`.
Index common_overlap(Text a, Text b) {
  const Index la = len(a);
  const Index lb = len(b);
  if (la == 0 || lb == 0) return 0;
  if (la > lb) a = sub(a, la - lb);
  else if (la < lb) b = sub(b, 0, la);
  const Index n = std::min(la, lb);
  if (a == b) return n;
  Index best = 0;
  Index length = 1;
  while (true) {
    const Text pattern = sub(a, n - length);
    const Index found = find(b, pattern);
    if (found == -1) return best;
    length += found;
    if (found == 0 || sub(a, n - length) == sub(b, 0, length)) {
      best = length;
      ++length;
    }
  }
}

Diffs diff_main(Text a, Text b, bool check_lines);

Diffs bisect_split(const Text& a, const Text& b, Index x, Index y) {
  Diffs diffs = diff_main(sub(a, 0, x), sub(b, 0, y), false);
  Diffs rest = diff_main(sub(a, x), sub(b, y), false);
  diffs.insert(diffs.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return diffs;
}

// The middle snake of Myers' O(ND) algorithm, then the two halves on their own.
Diffs bisect(const Text& a, const Text& b) {
  const Index la = len(a);
  const Index lb = len(b);
  const Index max_d = (la + lb + 1) / 2;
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
  const auto ch = [](const Text& t, Index i) { return t[static_cast<std::size_t>(i)]; };
  for (Index d = 0; d < max_d; ++d) {
    for (Index k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
      const Index k1_offset = v_offset + k1;
      Index x1;
      if (k1 == -d || (k1 != d && at(v1, k1_offset - 1) < at(v1, k1_offset + 1))) x1 = at(v1, k1_offset + 1);
      else x1 = at(v1, k1_offset - 1) + 1;
      Index y1 = x1 - k1;
      while (x1 < la && y1 < lb && ch(a, x1) == ch(b, y1)) {
        ++x1;
        ++y1;
      }
      at(v1, k1_offset) = x1;
      if (x1 > la) {
        k1end += 2;
      } else if (y1 > lb) {
        k1start += 2;
      } else if (front) {
        const Index k2_offset = v_offset + delta - k1;
        if (k2_offset >= 0 && k2_offset < v_length && at(v2, k2_offset) != -1) {
          const Index x2 = la - at(v2, k2_offset);
          if (x1 >= x2) return bisect_split(a, b, x1, y1);
        }
      }
    }
    for (Index k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
      const Index k2_offset = v_offset + k2;
      Index x2;
      if (k2 == -d || (k2 != d && at(v2, k2_offset - 1) < at(v2, k2_offset + 1))) x2 = at(v2, k2_offset + 1);
      else x2 = at(v2, k2_offset - 1) + 1;
      Index y2 = x2 - k2;
      while (x2 < la && y2 < lb && ch(a, la - x2 - 1) == ch(b, lb - y2 - 1)) {
        ++x2;
        ++y2;
      }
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
          if (x1 >= la - x2) return bisect_split(a, b, x1, y1);
        }
      }
    }
  }
  return {{Op::kDelete, a}, {Op::kInsert, b}};
}

void cleanup_merge(Diffs& diffs);
void cleanup_semantic(Diffs& diffs);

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

Diffs line_mode(const Text& a, const Text& b) {
  LineTable table;
  const Text la = table.munge(a);
  const Text lb = table.munge(b);
  Diffs diffs = diff_main(la, lb, false);
  for (Diff& d : diffs) {
    Text text;
    for (const char32_t n : d.text) text += table.lines[n];
    d.text = std::move(text);
  }
  cleanup_semantic(diffs);
  // Each run of deletions and insertions is compared again character by character.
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
          Diffs sub_diffs = diff_main(text_delete, text_insert, false);
          const std::size_t first = pointer - count_delete - count_insert;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(first), diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(first), sub_diffs.begin(), sub_diffs.end());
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
  return diffs;
}

Diffs compute(const Text& a, const Text& b, bool check_lines) {
  if (a.empty()) return {{Op::kInsert, b}};
  if (b.empty()) return {{Op::kDelete, a}};
  const bool a_longer = a.size() > b.size();
  const Text& long_text = a_longer ? a : b;
  const Text& short_text = a_longer ? b : a;
  const Index i = find(long_text, short_text);
  if (i != -1) {
    const Op outer = a_longer ? Op::kDelete : Op::kInsert;
    return {{outer, sub(long_text, 0, i)}, {Op::kEqual, short_text}, {outer, sub(long_text, i + len(short_text))}};
  }
  if (short_text.size() == 1) return {{Op::kDelete, a}, {Op::kInsert, b}};
  // Without a time limit the half-match shortcut is not taken: the diff stays minimal.
  if (check_lines && a.size() > 100 && b.size() > 100) return line_mode(a, b);
  return bisect(a, b);
}

Diffs diff_main(Text a, Text b, bool check_lines) {
  if (a == b) {
    if (a.empty()) return {};
    return {{Op::kEqual, std::move(a)}};
  }
  Index n = common_prefix(a, b);
  const Text prefix = sub(a, 0, n);
  a = sub(a, n);
  b = sub(b, n);
  n = common_suffix(a, b);
  const Text suffix = sub(a, len(a) - n);
  a = sub(a, 0, len(a) - n);
  b = sub(b, 0, len(b) - n);
  Diffs diffs = compute(a, b, check_lines);
  if (!prefix.empty()) diffs.insert(diffs.begin(), {Op::kEqual, prefix});
  if (!suffix.empty()) diffs.push_back({Op::kEqual, suffix});
  cleanup_merge(diffs);
  return diffs;
}

void cleanup_merge(Diffs& diffs) {
  bool changes = true;
  while (changes) {
    changes = false;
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
        if (count_delete + count_insert > 1) {
          if (count_delete != 0 && count_insert != 0) {
            Index n = common_prefix(text_insert, text_delete);
            if (n != 0) {
              const std::ptrdiff_t x = static_cast<std::ptrdiff_t>(pointer - count_delete - count_insert) - 1;
              if (x >= 0 && diffs[static_cast<std::size_t>(x)].op == Op::kEqual) {
                diffs[static_cast<std::size_t>(x)].text += sub(text_insert, 0, n);
              } else {
                diffs.insert(diffs.begin(), {Op::kEqual, sub(text_insert, 0, n)});
                ++pointer;
              }
              text_insert = sub(text_insert, n);
              text_delete = sub(text_delete, n);
            }
            n = common_suffix(text_insert, text_delete);
            if (n != 0) {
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
          pointer += fresh.size() + 1;
        } else if (pointer != 0 && diffs[pointer - 1].op == Op::kEqual) {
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
    while (p + 1 < diffs.size()) {
      Diff& prev = diffs[p - 1];
      Diff& next = diffs[p + 1];
      if (prev.op == Op::kEqual && next.op == Op::kEqual) {
        if (ends_with(diffs[p].text, prev.text)) {
          if (!prev.text.empty()) {
            diffs[p].text = prev.text + sub(diffs[p].text, 0, len(diffs[p].text) - len(prev.text));
            next.text = prev.text + next.text;
          }
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(p - 1));
          changes = true;
        } else if (starts_with(diffs[p].text, next.text)) {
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
  if (one.empty() || two.empty()) return 6;
  const char32_t c1 = one.back();
  const char32_t c2 = two.front();
  const bool non_alnum1 = !is_alnum(c1);
  const bool non_alnum2 = !is_alnum(c2);
  const bool space1 = non_alnum1 && is_space(c1);
  const bool space2 = non_alnum2 && is_space(c2);
  const bool break1 = space1 && (c1 == U'\r' || c1 == U'\n');
  const bool break2 = space2 && (c2 == U'\r' || c2 == U'\n');
  if ((break1 && blank_line_end(one)) || (break2 && blank_line_start(two))) return 5;
  if (break1 || break2) return 4;
  if (non_alnum1 && !space1 && space2) return 3;
  if (space1 || space2) return 2;
  if (non_alnum1 || non_alnum2) return 1;
  return 0;
}

// Edits between two equalities slide to the best word or line boundary.
void cleanup_semantic_lossless(Diffs& diffs) {
  std::size_t pointer = 1;
  while (pointer + 1 < diffs.size()) {
    if (diffs[pointer - 1].op == Op::kEqual && diffs[pointer + 1].op == Op::kEqual) {
      Text equality1 = diffs[pointer - 1].text;
      Text edit = diffs[pointer].text;
      Text equality2 = diffs[pointer + 1].text;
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
      while (!edit.empty() && !equality2.empty() && edit.front() == equality2.front()) {
        equality1.push_back(edit.front());
        edit = sub(edit, 1) + equality2.front();
        equality2 = sub(equality2, 1);
        const int score = semantic_score(equality1, edit) + semantic_score(edit, equality2);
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

// Small equalities between edits are folded into the edits, then overlaps between a deletion and
// the insertion after it become equalities.
void cleanup_semantic(Diffs& diffs) {
  bool changes = false;
  std::vector<std::size_t> equalities;
  std::optional<Text> last_equality;
  std::ptrdiff_t pointer = 0;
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
      if (last_equality && !last_equality->empty() && len(*last_equality) <= std::max(ins1, del1) &&
          len(*last_equality) <= std::max(ins2, del2)) {
        const std::size_t at = equalities.back();
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(at), {Op::kDelete, *last_equality});
        diffs[at + 1].op = Op::kInsert;
        equalities.pop_back();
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
      const auto half = [](const Text& t) { return static_cast<double>(t.size()) / 2.0; };
      if (overlap1 >= overlap2) {
        if (static_cast<double>(overlap1) >= half(deletion) || static_cast<double>(overlap1) >= half(insertion)) {
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(p), {Op::kEqual, sub(insertion, 0, overlap1)});
          diffs[p - 1].text = sub(deletion, 0, len(deletion) - overlap1);
          diffs[p + 1].text = sub(insertion, overlap1);
          ++p;
        }
      } else if (static_cast<double>(overlap2) >= half(deletion) || static_cast<double>(overlap2) >= half(insertion)) {
        diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(p), {Op::kEqual, sub(deletion, 0, overlap2)});
        diffs[p - 1] = {Op::kInsert, sub(insertion, 0, len(insertion) - overlap2)};
        diffs[p + 1] = {Op::kDelete, sub(deletion, overlap2)};
        ++p;
      }
      ++p;
    }
    ++p;
  }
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

// ---- match ----

double bitap_score(Index errors, Index x, Index loc, Index pattern_length) {
  const double accuracy = static_cast<double>(errors) / static_cast<double>(pattern_length);
  const Index proximity = std::abs(loc - x);
  return accuracy + static_cast<double>(proximity) / static_cast<double>(kMatchDistance);
}

std::expected<Index, TextPatchError> match_bitap(const Text& text, const Text& pattern, Index loc) {
  const Index m = len(pattern);
  if (m > kMatchMaxBits) return std::unexpected(TextPatchError::kPatternTooLong);
  std::unordered_map<char32_t, std::uint64_t> alphabet;
  for (Index i = 0; i < m; ++i) alphabet[pattern[static_cast<std::size_t>(i)]] |= std::uint64_t{1} << (m - i - 1);
  double threshold = kMatchThreshold;
  Index best = find(text, pattern, loc);
  if (best != -1) {
    threshold = std::min(bitap_score(0, best, loc, m), threshold);
    best = rfind(text, pattern, loc + m);
    if (best != -1) threshold = std::min(bitap_score(0, best, loc, m), threshold);
  }
  const std::uint64_t match_mask = std::uint64_t{1} << (m - 1);
  best = -1;
  Index bin_max = m + len(text);
  std::vector<std::uint64_t> last_rd;
  for (Index d = 0; d < m; ++d) {
    Index bin_min = 0;
    Index bin_mid = bin_max;
    while (bin_min < bin_mid) {
      if (bitap_score(d, loc + bin_mid, loc, m) <= threshold) bin_min = bin_mid;
      else bin_max = bin_mid;
      bin_mid = (bin_max - bin_min) / 2 + bin_min;
    }
    bin_max = bin_mid;
    Index start = std::max<Index>(1, loc - bin_mid + 1);
    const Index finish = std::min(loc + bin_mid, len(text)) + m;
    std::vector<std::uint64_t> rd(static_cast<std::size_t>(finish + 2), 0);
    rd[static_cast<std::size_t>(finish + 1)] = (std::uint64_t{1} << d) - 1;
    for (Index j = finish; j >= start; --j) {
      std::uint64_t char_match = 0;
      if (j - 1 < len(text)) {
        const auto it = alphabet.find(text[static_cast<std::size_t>(j - 1)]);
        if (it != alphabet.end()) char_match = it->second;
      }
      const auto uj = static_cast<std::size_t>(j);
      if (d == 0) {
        rd[uj] = ((rd[uj + 1] << 1) | 1) & char_match;
      } else {
        rd[uj] = (((rd[uj + 1] << 1) | 1) & char_match) | (((last_rd[uj + 1] | last_rd[uj]) << 1) | 1) | last_rd[uj + 1];
      }
      if ((rd[uj] & match_mask) != 0) {
        const double score = bitap_score(d, j - 1, loc, m);
        if (score <= threshold) {
          threshold = score;
          best = j - 1;
          if (best > loc) start = std::max<Index>(1, 2 * loc - best);
          else break;
        }
      }
    }
    if (bitap_score(d + 1, loc, loc, m) > threshold) break;
    last_rd = std::move(rd);
  }
  return best;
}

std::expected<Index, TextPatchError> match_main(const Text& text, const Text& pattern, Index loc) {
  loc = std::clamp<Index>(loc, 0, len(text));
  if (text == pattern) return 0;
  if (text.empty()) return -1;
  if (loc + len(pattern) <= len(text) && text.compare(static_cast<std::size_t>(loc), pattern.size(), pattern) == 0) return loc;
  return match_bitap(text, pattern, loc);
}

// ---- patches ----

struct Hunk {
  Diffs diffs;
  Index start1 = 0;
  Index start2 = 0;
  Index length1 = 0;
  Index length2 = 0;
};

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

bool unescaped(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char k : std::string_view("-_.!~*'();/?:@&=+$,# ")) {
    if (c == k) return true;
  }
  return false;
}

void append_escaped(const Text& t, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  for (const char32_t cp : t) encode_to(cp, bytes);
  for (const char c : bytes) {
    if (unescaped(c)) {
      out.push_back(c);
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
}

void append_coords(Index start, Index length, std::string& out) {
  if (length == 0) {
    out += std::to_string(start) + ",0";
  } else if (length == 1) {
    out += std::to_string(start + 1);
  } else {
    out += std::to_string(start + 1) + "," + std::to_string(length);
  }
}

std::string hunks_text(const std::vector<Hunk>& hunks) {
  std::string out;
  for (const Hunk& h : hunks) {
    out += "@@ -";
    append_coords(h.start1, h.length1, out);
    out += " +";
    append_coords(h.start2, h.length2, out);
    out += " @@\n";
    for (const Diff& d : h.diffs) {
      out.push_back(d.op == Op::kInsert ? '+' : d.op == Op::kDelete ? '-' : ' ');
      append_escaped(d.text, out);
      out.push_back('\n');
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::expected<Text, TextPatchError> unescape(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      bytes.push_back(s[i]);
      continue;
    }
    const int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::unexpected(TextPatchError::kInvalidInput);
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return decode(bytes);
}

// One number of a hunk header: digits only, within reason.
std::optional<Index> header_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  Index n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n > kMaxHeaderNumber) return std::nullopt;
  return n;
}

// "start" or "start,length" of one side: 1-based start, a missing length is 1, a length of 0
// names the empty range after `start`.
bool read_range(std::string_view s, Index& start, Index& length) {
  const std::size_t comma = s.find(',');
  const auto first = header_number(s.substr(0, comma));
  if (!first) return false;
  start = *first;
  if (comma == std::string_view::npos) {
    start -= 1;
    length = 1;
    return true;
  }
  const std::string_view second = s.substr(comma + 1);
  const auto n = header_number(second);
  if (!n) return false;
  length = *n;
  if (second != "0") start -= 1;
  return true;
}

// "@@ -a[,b] +c[,d] @@"
bool read_header(std::string_view line, Hunk& hunk) {
  constexpr std::string_view kOpen = "@@ -";
  constexpr std::string_view kClose = " @@";
  if (line.size() < kOpen.size() + kClose.size() || line.substr(0, kOpen.size()) != kOpen ||
      line.substr(line.size() - kClose.size()) != kClose) {
    return false;
  }
  const std::string_view body = line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
  const std::size_t split = body.find(" +");
  if (split == std::string_view::npos) return false;
  return read_range(body.substr(0, split), hunk.start1, hunk.length1) &&
         read_range(body.substr(split + 2), hunk.start2, hunk.length2);
}

std::expected<std::vector<Hunk>, TextPatchError> read_hunks(std::string_view patch) {
  std::vector<Hunk> hunks;
  if (patch.empty()) return hunks;
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = patch.find('\n', start);
    lines.push_back(patch.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    Hunk hunk;
    if (!read_header(lines[i], hunk)) return std::unexpected(TextPatchError::kMalformedPatch);
    ++i;
    while (i < lines.size()) {
      const std::string_view line = lines[i];
      if (line.empty()) {  // a blank line (the one after the last newline) carries nothing
        ++i;
        continue;
      }
      const char sign = line.front();
      if (sign == '@') break;
      Op op;
      if (sign == '+') op = Op::kInsert;
      else if (sign == '-') op = Op::kDelete;
      else if (sign == ' ') op = Op::kEqual;
      else return std::unexpected(TextPatchError::kMalformedPatch);
      auto text = unescape(line.substr(1));
      if (!text) return std::unexpected(text.error());
      hunk.diffs.push_back({op, std::move(*text)});
      ++i;
    }
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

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
  if (first.diffs.empty() || first.diffs.front().op != Op::kEqual) {
    first.diffs.insert(first.diffs.begin(), {Op::kEqual, padding});
    first.start1 -= kPatchMargin;
    first.start2 -= kPatchMargin;
    first.length1 += kPatchMargin;
    first.length2 += kPatchMargin;
  } else if (kPatchMargin > len(first.diffs.front().text)) {
    Text& t = first.diffs.front().text;
    const Index extra = kPatchMargin - len(t);
    t = sub(padding, len(t)) + t;
    first.start1 -= extra;
    first.start2 -= extra;
    first.length1 += extra;
    first.length2 += extra;
  }
  Hunk& last = hunks.back();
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

// Hunks longer than a match pattern are cut into pieces that fit.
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
    --x;
    Index start1 = big.start1;
    Index start2 = big.start2;
    Text precontext;
    std::size_t next = 0;  // the first diff of `big` still to place
    while (next < big.diffs.size()) {
      Hunk piece;
      bool empty = true;
      piece.start1 = start1 - len(precontext);
      piece.start2 = start2 - len(precontext);
      if (!precontext.empty()) {
        piece.length1 = piece.length2 = len(precontext);
        piece.diffs.push_back({Op::kEqual, precontext});
      }
      while (next < big.diffs.size() && piece.length1 < kSize - kPatchMargin) {
        Diff& d = big.diffs[next];
        if (d.op == Op::kInsert) {
          piece.length2 += len(d.text);
          start2 += len(d.text);
          piece.diffs.push_back(std::move(d));
          ++next;
          empty = false;
        } else if (d.op == Op::kDelete && piece.diffs.size() == 1 && piece.diffs.front().op == Op::kEqual &&
                   len(d.text) > 2 * kSize) {
          piece.length1 += len(d.text);
          start1 += len(d.text);
          empty = false;
          piece.diffs.push_back(std::move(d));
          ++next;
        } else {
          const Text part = sub(d.text, 0, kSize - piece.length1 - kPatchMargin);
          piece.length1 += len(part);
          start1 += len(part);
          if (d.op == Op::kEqual) {
            piece.length2 += len(part);
            start2 += len(part);
          } else {
            empty = false;
          }
          piece.diffs.push_back({d.op, part});
          if (part == d.text) ++next;
          else d.text = sub(d.text, len(part));
        }
      }
      precontext = text2_of(piece.diffs);
      precontext = sub(precontext, len(precontext) - kPatchMargin);
      Text postcontext;
      for (std::size_t k = next; k < big.diffs.size() && len(postcontext) < kPatchMargin; ++k) {
        if (big.diffs[k].op != Op::kInsert) postcontext += big.diffs[k].text;
      }
      postcontext = sub(postcontext, 0, kPatchMargin);
      if (!postcontext.empty()) {
        piece.length1 += len(postcontext);
        piece.length2 += len(postcontext);
        if (!piece.diffs.empty() && piece.diffs.back().op == Op::kEqual) piece.diffs.back().text += postcontext;
        else piece.diffs.push_back({Op::kEqual, postcontext});
      }
      if (!empty) {
        ++x;
        hunks.insert(hunks.begin() + x, std::move(piece));
      }
    }
    ++x;
  }
}

// The match position, or the failure returned from the enclosing function.
#define TRY_TEXT(...)                                                   \
  ({                                                                    \
    auto tolvane_text_result_ = (__VA_ARGS__);                          \
    if (!tolvane_text_result_) return std::unexpected(tolvane_text_result_.error()); \
    *tolvane_text_result_;                                              \
  })

std::expected<Text, TextPatchError> apply_hunks(std::vector<Hunk> hunks, Text text) {
  if (hunks.empty()) return text;
  const Text padding = add_padding(hunks);
  text = padding + text + padding;
  split_max(hunks);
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
        if (end_loc == -1 || start_loc >= end_loc) start_loc = -1;
      }
    } else {
      start_loc = TRY_TEXT(match_main(text, text1, expected_loc));
    }
    if (start_loc == -1) {
      delta -= h.length2 - h.length1;  // passed over
      continue;
    }
    delta = start_loc - expected_loc;
    const Text text2 = end_loc == -1 ? sub(text, start_loc, start_loc + len(text1))
                                     : sub(text, start_loc, end_loc + kMatchMaxBits);
    if (text1 == text2) {
      text = sub(text, 0, start_loc) + text2_of(h.diffs) + sub(text, start_loc + len(text1));
      continue;
    }
    // An imperfect match: map the hunk's edits onto what was found.
    Diffs diffs = diff_main(text1, text2, false);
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
        text = sub(text, 0, start_loc + index2) + d.text + sub(text, start_loc + index2);
      } else if (d.op == Op::kDelete) {
        text = sub(text, 0, start_loc + index2) + sub(text, start_loc + x_index(diffs, index1 + len(d.text)));
      }
      if (d.op != Op::kDelete) index1 += len(d.text);
    }
  }
  return sub(text, len(padding), len(text) - len(padding));
}

#undef TRY_TEXT

}  // namespace

std::string_view text_patch_error_name(TextPatchError error) {
  switch (error) {
    case TextPatchError::kInvalidInput:
      return "InvalidInput";
    case TextPatchError::kMalformedPatch:
      return "MalformedPatch";
    case TextPatchError::kPatternTooLong:
      return "PatternTooLong";
  }
  return "InvalidInput";
}

std::string text_patch_make(std::string_view before, std::string_view after) {
  const Text a = decode(before);
  const Text b = decode(after);
  Diffs diffs = diff_main(a, b, true);
  // The efficiency clean-up that follows in the classic recipe changes nothing at edit cost 0.
  if (diffs.size() > 2) cleanup_semantic(diffs);
  return hunks_text(make_hunks(a, diffs));
}

std::expected<std::string, TextPatchError> text_patch_apply(std::string_view patch, std::string_view text) {
  auto hunks = read_hunks(patch);
  if (!hunks) return std::unexpected(hunks.error());
  auto out = apply_hunks(std::move(*hunks), decode(text));
  if (!out) return std::unexpected(out.error());
  return encode(*out);
}

}  // namespace tolvane::sql
