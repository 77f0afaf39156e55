// Keyword matching. Statement keywords, built-in function names and math constants match without
// regard to letter case and as prefixes of the input: "USER" matches the start of "USERS" and leaves
// "S"; rules that must not accept a longer word check what follows themselves. Fixed words inside
// literals match byte for byte with `tag`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// `literal` exactly, byte for byte; the value is the matched input. Else a recoverable Plain at the
// input.
inline Outcome<std::string_view> tag(Input in, std::string_view literal) {
  if (!in.starts_with(literal)) return plain(in);
  return success(in.substr(literal.size()), in.substr(0, literal.size()));
}

// `literal` with letter case ignored: character by character, each side mapped to its full
// lower-case form. The value is the input as written. Else a recoverable Plain at the input.
// The grammar's literals are ASCII; for an ASCII letter the only other character whose full
// lower-case form is that letter is the Kelvin sign (for "k").
Outcome<std::string_view> tag_no_case(Input in, std::string_view literal);

// The test of tag_no_case without an outcome, for searches over many words: the number of input
// bytes that match `literal`, or kNoMatch.
inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
// The rest of no_case_prefix from `used` bytes of the input and `matched` bytes of the literal,
// where a character beyond ASCII stands.
std::size_t no_case_prefix_from(Input in, std::string_view literal, std::size_t used, std::size_t matched);
inline std::size_t no_case_prefix(Input in, std::string_view literal) {
  // The usual case of ASCII on both sides, here; the rest out of line.
  const std::size_t n = literal.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= in.size()) return kNoMatch;
    const auto a = static_cast<unsigned char>(in[i]);
    const auto b = static_cast<unsigned char>(literal[i]);
    if (a >= 0x80 || b >= 0x80) return no_case_prefix_from(in, literal, i, i);
    if (a != b && (a | 0x20) != (b | 0x20)) return kNoMatch;
    if (a != b && !((a | 0x20) >= 'a' && (a | 0x20) <= 'z')) return kNoMatch;
  }
  return n;
}

// False only where no_case_prefix(in, literal) surely misses at the first character: both first
// bytes ASCII and different without regard to case, or no input. A cheap test before the full one.
constexpr bool may_begin_no_case(Input in, std::string_view literal) {
  if (literal.empty()) return true;
  if (in.empty()) return false;
  const auto a = static_cast<unsigned char>(in[0]);
  const auto b = static_cast<unsigned char>(literal[0]);
  if (a >= 0x80 || b >= 0x80) return true;
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  return lower(a) == lower(b);
}

// For each first byte, the rows of an N-row table that may match input beginning with it, in
// table order: a rule tries only those, and every row passed over would have missed at the first
// byte. Built once per table (`may_begin(first byte, row)` decides).
template <std::size_t N>
struct RowsByFirstByte {
  static_assert(N < 256);
  std::array<std::array<std::uint8_t, N>, 256> rows{};
  std::array<std::uint8_t, 256> count{};

  template <class MayBegin>
  static RowsByFirstByte build(MayBegin may_begin) {
    RowsByFirstByte t;
    for (unsigned b = 0; b < 256; ++b) {
      for (std::size_t i = 0; i < N; ++i) {
        if (may_begin(static_cast<char>(b), i)) t.rows[b][t.count[b]++] = static_cast<std::uint8_t>(i);
      }
    }
    return t;
  }

  // The rows for input `in`; none for no input.
  std::span<const std::uint8_t> at(Input in) const {
    if (in.empty()) return {};
    const auto b = static_cast<unsigned char>(in[0]);
    return {rows[b].data(), count[b]};
  }
};

// Whether `used` bytes of the input (kNoMatch: none) end a word: no identifier character follows.
bool ends_word(Input in, std::size_t used);

// `word` with letter case ignored, as a whole word: no identifier character follows it (a clause
// keyword with letters after it is another word, and an error points at its start). Else a
// recoverable Plain at the input.
Outcome<std::string_view> word_no_case(Input in, std::string_view word);
// The same byte for byte, for the words the grammar takes in one letter case only.
Outcome<std::string_view> exact_word(Input in, std::string_view word);

// The first of the literals that matches, tried in order; else the error of the last one.
Outcome<std::string_view> keyword_alt2(Input in, std::string_view a, std::string_view b);
Outcome<std::string_view> keyword_alt3(Input in, std::string_view a, std::string_view b, std::string_view c);
// The same for a clause keyword's forms, each as a whole word (word_no_case).
Outcome<std::string_view> word_alt2(Input in, std::string_view a, std::string_view b);
Outcome<std::string_view> word_alt3(Input in, std::string_view a, std::string_view b, std::string_view c);

}  // namespace tolvane::syn
