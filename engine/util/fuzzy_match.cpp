// The fuzzy matcher: the earliest positions of the pattern bound a Smith-Waterman-style local
// alignment held as two alternating rows, so only the score is computed, for texts of any length.
#include "engine/util/fuzzy_match.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::util {
namespace fuzzy_detail {
namespace {

constexpr std::int64_t kMatch = 16;
// The first character passed over costs kGapStart + kGapExtend = 4, each further one 1.
constexpr std::int64_t kGapStart = 3;
constexpr std::int64_t kGapExtend = 1;
constexpr std::int64_t kFirstMultiplier = 2;
constexpr std::int64_t kHeadBonus = 8;
constexpr std::int64_t kBreakBonus = 7;
constexpr std::int64_t kCamelBonus = 6;
constexpr std::int64_t kConsecutiveBonus = 4;
constexpr std::int64_t kCaseMismatch = 2;
// Marks an unreachable cell. A quarter of the minimum leaves room to add or subtract scores
// without overflow.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 4;

enum class CharClass { Empty, Hard, Soft, Digit, Upper, Lower };

// The ranges take in more than their ends: '[' to ']' covers the backslash and '{' to '}' the bar.
// Whatever no test names, including non-ASCII letters, counts as Lower.
CharClass class_of(UChar32 c) {
  if (c == 0) return CharClass::Empty;
  if (c == ' ' || c == '(' || c == ')' || c == '/' || (c >= '[' && c <= ']') || (c >= '{' && c <= '}')) {
    return CharClass::Hard;
  }
  if ((c >= '!' && c <= '\'') || (c >= '*' && c <= '.') || (c >= ':' && c <= '@') || (c >= '^' && c <= '`') ||
      c == '~') {
    return CharClass::Soft;
  }
  if (c >= '0' && c <= '9') return CharClass::Digit;
  if (c >= 'A' && c <= 'Z') return CharClass::Upper;
  return CharClass::Lower;
}

// Judges a position mainly by the character before it: the b scores 8 in "foo/bar" and 7 in
// "foo_bar", and the B scores 6 in "fooBar".
std::int64_t position_bonus(CharClass before, CharClass own) {
  if (before == CharClass::Empty || before == CharClass::Hard) return kHeadBonus;
  if (before == CharClass::Soft) return kBreakBonus;
  if ((before == CharClass::Lower || before == CharClass::Digit) && own == CharClass::Upper) return kCamelBonus;
  return 0;
}

// Folds ASCII letters only; other characters must match by exact code point.
UChar32 fold(UChar32 c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

std::vector<UChar32> chars_of(std::string_view text) {
  std::vector<UChar32> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT advances at and yields a negative value for ill-formed bytes, which are kept as
    // U+FFFD so that they still take up a position.
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

// The vectors keep their capacity between calls; fuzzy_match refills them before use, so no
// earlier result shows through.
struct Scratch {
  std::vector<UChar32> text, pattern;
  std::vector<std::int64_t> bonus;
  std::vector<std::size_t> earliest;
  std::vector<std::int64_t> match_prev, match_cur, gap_prev, gap_cur, carry_prev, carry_cur;
};

}  // namespace
}  // namespace fuzzy_detail

// Gives no value for an empty pattern or one whose characters do not all occur in order. Otherwise
// time grows with text length times pattern length, but the rows grow with the text alone.
std::optional<std::int64_t> fuzzy_match(std::string_view text_in, std::string_view pattern_in) {
  using namespace fuzzy_detail;  // the scores, classes and buffers of this file
  thread_local Scratch s;  // buffers reused per thread
  s.text = chars_of(text_in);
  s.pattern = chars_of(pattern_in);
  const std::size_t n = s.text.size();
  const std::size_t m = s.pattern.size();
  if (m == 0) return std::nullopt;
  // The earliest position of each pattern character.
  s.earliest.assign(m, 0);
  // Never moves back, so one text character serves one pattern character, and a text that cannot
  // match is refused before any scoring.
  std::size_t at = 0;
  for (std::size_t i = 0; i < m; ++i) {
    while (at < n && fold(s.text[at]) != fold(s.pattern[i])) ++at;
    if (at == n) return std::nullopt;
    s.earliest[i] = at++;
  }
  s.bonus.assign(n, 0);
  CharClass before = CharClass::Empty;
  for (std::size_t j = 0; j < n; ++j) {
    const CharClass own = class_of(s.text[j]);
    // A match on the very first character earns double: 8 * 2 = 16.
    s.bonus[j] = position_bonus(before, own) * (j == 0 ? kFirstMultiplier : 1);
    before = own;
  }
  // Called for characters equal after folding, so a difference here is one of case and gives 14
  // instead of 16.
  auto score_of = [&](std::size_t i, std::size_t j) {
    return std::max<std::int64_t>(0, kMatch - (s.text[j] != s.pattern[i] ? kCaseMismatch : 0));
  };
  // match: the best score with pattern[i] matched at j; gap: with pattern[i] matched before j and
  // j passed over; carry: the bonus carried along the run that ends in the match at j.
  s.match_prev.assign(n, kNever);
  s.gap_prev.assign(n, kNever);
  s.carry_prev.assign(n, 0);
  s.match_cur.assign(n, kNever);
  s.gap_cur.assign(n, kNever);
  s.carry_cur.assign(n, 0);
  for (std::size_t i = 0; i < m; ++i) {
    // After a swap these rows hold older scores. Cells without a match are skipped below, so they
    // must already read as unreachable.
    std::fill(s.match_cur.begin(), s.match_cur.end(), kNever);
    std::fill(s.gap_cur.begin(), s.gap_cur.end(), kNever);
    std::fill(s.carry_cur.begin(), s.carry_cur.end(), 0);
    // No valid match of pattern[i] lies before its earliest position.
    for (std::size_t j = s.earliest[i]; j < n; ++j) {
      if (j > 0) {
        // Testing for kNever keeps the marker exact; subtracting from it would defeat the later
        // comparisons.
        const std::int64_t from_match = s.match_cur[j - 1] == kNever ? kNever : s.match_cur[j - 1] - kGapStart - kGapExtend;
        const std::int64_t from_gap = s.gap_cur[j - 1] == kNever ? kNever : s.gap_cur[j - 1] - kGapExtend;
        s.gap_cur[j] = std::max(from_match, from_gap);
      }
      // Comes after the gap step because a gap may pass over j whether or not it matches.
      if (fold(s.text[j]) != fold(s.pattern[i])) continue;
      const std::int64_t base = score_of(i, j);
      // The first pattern character may match anywhere, with no charge for the text before it.
      if (i == 0) {
        s.match_cur[j] = base + s.bonus[j];
        s.carry_cur[j] = s.bonus[j];
        continue;
      }
      if (j == 0) continue;
      std::int64_t best = kNever;
      std::int64_t carry = s.bonus[j];
      if (s.match_prev[j - 1] != kNever) {
        // A run keeps the bonus it started with: "ab" in "ab" scores 16 + 16 = 32 for the a, then
        // 16 + 16 more for the b, 64 in all.
        const std::int64_t run_bonus = std::max({kConsecutiveBonus, s.bonus[j], s.carry_prev[j - 1]});
        best = s.match_prev[j - 1] + base + run_bonus;
        carry = std::max(s.bonus[j], s.carry_prev[j - 1]);
      }
      if (s.gap_prev[j - 1] != kNever) {
        // For "ab" in "a_b" the a gives 32, the gap leaves 28, and the b adds 16 + 7, making 51.
        const std::int64_t after_gap = s.gap_prev[j - 1] + base + s.bonus[j];
        // On a tie the unbroken run wins and keeps its carried bonus.
        if (after_gap > best) {
          best = after_gap;
          carry = s.bonus[j];
        }
      }
      s.match_cur[j] = best;
      s.carry_cur[j] = carry;
    }
    // Exchanges the buffers without copying. After the last round the final row is therefore in
    // match_prev, where the scan below reads it.
    std::swap(s.match_prev, s.match_cur);
    std::swap(s.gap_prev, s.gap_cur);
    std::swap(s.carry_prev, s.carry_cur);
  }
  std::int64_t best = kNever;
  // The last match may end anywhere, so text after it costs nothing.
  for (std::size_t j = s.earliest[m - 1]; j < n; ++j) best = std::max(best, s.match_prev[j]);
  return best == kNever ? std::optional<std::int64_t>() : best;
}

}  // namespace tolvane::util
