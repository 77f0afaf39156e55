/*
 * Matches literals at the start of the input, with or without regard to letter case, as a prefix
 * or as a whole word. tag_no_case takes its byte count from no_case_prefix, which hands over to
 * no_case_prefix_from at the first byte beyond ASCII. The whole-word forms then also look at the
 * character that follows, and the alt forms try their literals in the order given.
 */
#include "engine/syn/lex/keyword.h"

#include "engine/syn/lex/chars.h"

namespace tolvane::syn {
namespace {

constexpr char32_t kKelvinSign = 0x212A;

constexpr char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Whether two characters have the same full lower-case form. For ASCII that is the ASCII fold;
// among the characters beyond ASCII only the Kelvin sign folds to an ASCII letter. Two non-ASCII
// characters are compared as they are: the grammar has no such literal.
bool same_lower(char32_t input, char32_t literal) {
  if (input == literal) return true;
  if (input < 0x80 && literal < 0x80) return ascii_lower(input) == ascii_lower(literal);
  if (input == kKelvinSign) return ascii_lower(literal) == 'k';
  if (literal == kKelvinSign) return ascii_lower(input) == 'k';
  return false;
}

}  // namespace

// Input and literal advance separately, because matching characters may differ in length: for the
// literal "KV" the Kelvin sign takes three input bytes against one for "K", so the result is 4 and
// not 2.
std::size_t no_case_prefix_from(Input in, std::string_view literal, std::size_t used, std::size_t matched) {
  std::string_view lit = literal.substr(matched);
  while (!lit.empty()) {
    if (used >= in.size()) return kNoMatch;
    // Fast path for the usual case of two ASCII bytes.
    const auto a = static_cast<unsigned char>(in[used]);
    const auto b = static_cast<unsigned char>(lit[0]);
    if (a < 0x80 && b < 0x80) {
      if (ascii_lower(a) != ascii_lower(b)) return kNoMatch;
      ++used;
      lit.remove_prefix(1);
      continue;
    }
    const DecodedChar ic = decode_char(in.substr(used));
    const DecodedChar lc = decode_char(lit);
    if (!same_lower(ic.cp, lc.cp)) return kNoMatch;
    used += ic.len;
    lit.remove_prefix(lc.len);
  }
  return used;
}

Outcome<std::string_view> tag_no_case(Input in, std::string_view literal) {
  const std::size_t used = no_case_prefix(in, literal);
  if (used == kNoMatch) return plain(in);
  return success(in.substr(used), in.substr(0, used));
}

bool ends_word(Input in, std::size_t used) {
  // kNoMatch is the largest size_t, so it has to be ruled out first; the size comparison would
  // take it for the end of the input.
  return used != kNoMatch && (used >= in.size() || !is_ident_char(in[used]));
}

Outcome<std::string_view> word_no_case(Input in, std::string_view word) {
  auto r = tag_no_case(in, word);
  if (r.has_value() && !r->rest.empty() && is_ident_char(r->rest.front())) return plain(in);
  return r;
}

Outcome<std::string_view> exact_word(Input in, std::string_view word) {
  if (!in.starts_with(word) || !ends_word(in, word.size())) return plain(in);
  return success(in.substr(word.size()), in.substr(0, word.size()));
}

// The first hit wins even if a later literal is longer: with "US" before "USER", the input "USERx"
// would leave "ERx". Longer forms have to come first.
Outcome<std::string_view> keyword_alt2(Input in, std::string_view a, std::string_view b) {
  auto r = tag_no_case(in, a);
  if (r.has_value()) return r;
  return tag_no_case(in, b);
}

Outcome<std::string_view> keyword_alt3(Input in, std::string_view a, std::string_view b, std::string_view c) {
  auto r = tag_no_case(in, a);
  if (r.has_value()) return r;
  r = tag_no_case(in, b);
  if (r.has_value()) return r;
  return tag_no_case(in, c);
}

// Here a short form may stand before a longer one, since "US" misses on "USER" as a whole word.
Outcome<std::string_view> word_alt2(Input in, std::string_view a, std::string_view b) {
  auto r = word_no_case(in, a);
  if (r.has_value()) return r;
  return word_no_case(in, b);
}

Outcome<std::string_view> word_alt3(Input in, std::string_view a, std::string_view b, std::string_view c) {
  auto r = word_no_case(in, a);
  if (r.has_value()) return r;
  r = word_no_case(in, b);
  if (r.has_value()) return r;
  return word_no_case(in, c);
}

}  // namespace tolvane::syn
