#include "engine/syn/expr/binary_operator.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/sql/ast/operator.h"
#include "engine/syn/expr/knn_operator.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

using Op = sql::Operator;

// One leaf: an exact text, a single character or a word compared without case.
struct Leaf {
  enum class How : std::uint8_t { Text, Char, Word };
  How how;
  std::string_view text;  // the text, the character's UTF-8 form, or the word
  Op op;
};

Leaf text(std::string_view t, Op op) { return {Leaf::How::Text, t, op}; }
Leaf ch(std::string_view t, Op op) { return {Leaf::How::Char, t, op}; }
Leaf word_leaf(std::string_view t, Op op) { return {Leaf::How::Word, t, op}; }

// The input bytes the leaf matches, or kNoMatch.
std::size_t leaf_length(Input in, const Leaf& leaf) {
  // A single character is the same comparison as its UTF-8 bytes: a whole character either
  // starts the input or does not.
  if (leaf.how == Leaf::How::Word) return no_case_prefix(in, leaf.text);
  return in.starts_with(leaf.text) ? leaf.text.size() : kNoMatch;
}

// Symbols before the two payload forms (MATCHES, KNN) and after them.
const std::array<Leaf, 13> kSymbolsBefore = {{
    text("||", Op::Or{}),
    text("&&", Op::And{}),
    text("?:", Op::Tco{}),
    text("??", Op::Nco{}),
    text("==", Op::Exact{}),
    text("!=", Op::NotEqual{}),
    text("*=", Op::AllEqual{}),
    text("?=", Op::AnyEqual{}),
    ch("=", Op::Equal{}),
    text("!~", Op::NotLike{}),
    text("*~", Op::AllLike{}),
    text("?~", Op::AnyLike{}),
    ch("~", Op::Like{}),
}};

const std::array<Leaf, 22> kSymbolsAfter = {{
    text("<=", Op::LessThanOrEqual{}),
    ch("<", Op::LessThan{}),
    text(">=", Op::MoreThanOrEqual{}),
    ch(">", Op::MoreThan{}),
    text("**", Op::Pow{}),
    ch("+", Op::Add{}),
    ch("-", Op::Sub{}),
    ch("*", Op::Mul{}),
    ch("\u00D7", Op::Mul{}),
    ch("\u2219", Op::Mul{}),
    ch("/", Op::Div{}),
    ch("\u00F7", Op::Div{}),
    ch("\u220B", Op::Contain{}),
    ch("\u220C", Op::NotContain{}),
    ch("\u2208", Op::Inside{}),
    ch("\u2209", Op::NotInside{}),
    ch("\u2287", Op::ContainAll{}),
    ch("\u2283", Op::ContainAny{}),
    ch("\u2285", Op::ContainNone{}),
    ch("\u2286", Op::AllInside{}),
    ch("\u2282", Op::AnyInside{}),
    ch("\u2284", Op::NoneInside{}),
}};

const std::array<Leaf, 18> kWords = {{
    word_leaf("OR", Op::Or{}),
    word_leaf("AND", Op::And{}),
    word_leaf("IS NOT", Op::NotEqual{}),
    word_leaf("IS", Op::Equal{}),
    word_leaf("CONTAINSALL", Op::ContainAll{}),
    word_leaf("CONTAINSANY", Op::ContainAny{}),
    word_leaf("CONTAINSNONE", Op::ContainNone{}),
    word_leaf("CONTAINSNOT", Op::NotContain{}),
    word_leaf("CONTAINS", Op::Contain{}),
    word_leaf("ALLINSIDE", Op::AllInside{}),
    word_leaf("ANYINSIDE", Op::AnyInside{}),
    word_leaf("NONEINSIDE", Op::NoneInside{}),
    word_leaf("NOTINSIDE", Op::NotInside{}),
    word_leaf("INSIDE", Op::Inside{}),
    word_leaf("OUTSIDE", Op::Outside{}),
    word_leaf("INTERSECTS", Op::Intersects{}),
    word_leaf("NOT IN", Op::NotInside{}),
    word_leaf("IN", Op::Inside{}),
}};

const std::array<Leaf, 4> kAssignments = {{
    ch("=", Op::Equal{}),
    text("+=", Op::Inc{}),
    text("-=", Op::Dec{}),
    text("+?=", Op::Ext{}),
}};

// The leaves that may match input beginning with a byte: a text or character whose first byte it
// is, a word whose first letter it is in either case (a byte beyond ASCII keeps every word).
template <std::size_t N>
using LeavesByByte = RowsByFirstByte<N>;

template <std::size_t N>
LeavesByByte<N> leaves_by_byte(const std::array<Leaf, N>& leaves) {
  return LeavesByByte<N>::build([&](char c, std::size_t i) {
    const Leaf& leaf = leaves[i];
    return leaf.how == Leaf::How::Word ? may_begin_no_case(Input(&c, 1), leaf.text) : leaf.text[0] == c;
  });
}

// The leaves in order: the first that matches wins, else a Plain error at the input (which is
// what each leaf's own miss is). Only the leaves the first byte allows are tried.
template <std::size_t N>
Outcome<Op> first_leaf(Input in, const std::array<Leaf, N>& leaves, const LeavesByByte<N>& index) {
  for (const std::uint8_t row : index.at(in)) {
    const Leaf& leaf = leaves[row];
    const std::size_t n = leaf_length(in, leaf);
    if (n != kNoMatch) return success(in.substr(n), leaf.op);
  }
  return plain(in);
}

const LeavesByByte<13>& symbols_before_index() {
  static const LeavesByByte<13> index = leaves_by_byte(kSymbolsBefore);
  return index;
}
const LeavesByByte<22>& symbols_after_index() {
  static const LeavesByByte<22> index = leaves_by_byte(kSymbolsAfter);
  return index;
}
const LeavesByByte<18>& words_index() {
  static const LeavesByByte<18> index = leaves_by_byte(kWords);
  return index;
}
const LeavesByByte<4>& assignments_index() {
  static const LeavesByByte<4> index = leaves_by_byte(kAssignments);
  return index;
}

Outcome<Op> symbol_branch(Input in) {
  const Input at = optional_space(in);
  auto [rest, op] = PARSE(symbolic_operator(at));
  return success(optional_space(rest), std::move(op));
}

Outcome<Op> word_branch(Input in) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  auto [after_word, op] = PARSE(keyword_operator(at));
  // A word glued to what follows is no operator, and no shorter word is tried instead.
  auto [rest, trailing] = PARSE(required_space(after_word));
  (void)trailing;
  return success(rest, std::move(op));
}

}  // namespace

Outcome<Op> symbolic_operator(Input in) {
  if (auto r = first_leaf(in, kSymbolsBefore, symbols_before_index()); r.has_value()) return r;
  // The payload forms miss recoverably unless their first character leads: "@" for MATCHES;
  // "<" or the word "knn" (whose "k" may be the Kelvin sign, beyond ASCII) for KNN.
  const auto c = in.empty() ? 0u : static_cast<unsigned char>(in[0]);
  if (c == '@') {
    if (auto r = match_operator(in); r.has_value() || r.error().is_failure()) return r;
  }
  if (c == '<' || c == 'k' || c == 'K' || c >= 0x80) {
    if (auto r = knn_operator(in); r.has_value() || r.error().is_failure()) return r;
  }
  return first_leaf(in, kSymbolsAfter, symbols_after_index());
}

Outcome<Op> keyword_operator(Input in) { return first_leaf(in, kWords, words_index()); }

bool binary_operator_may_start(Input in) {
  if (in.empty()) return false;
  switch (in[0]) {
    case ' ': case '\t': case '\n': case '\r':  // space before a word or symbol
    case '#': case '/': case '-':                  // a comment, or a symbol itself
    case '|': case '&': case '?': case '=': case '!': case '*': case '~': case '<': case '>': case '+':
    case '@':            // MATCHES
    case 'k': case 'K':  // KNN
      return true;
    default:
      return static_cast<unsigned char>(in[0]) >= 0x80;  // the symbols beyond ASCII
  }
}

Outcome<Op> binary_operator(Input in) {
  // What both branches miss with: the word branch's missing space.
  if (!binary_operator_may_start(in)) return plain(in);
  auto symbol = symbol_branch(in);
  if (symbol.has_value() || symbol.error().is_failure()) return symbol;
  return word_branch(in);
}

Outcome<Op> assign_operator(Input in) { return first_leaf(in, kAssignments, assignments_index()); }

}  // namespace tolvane::syn
