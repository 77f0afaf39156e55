/*
 * Turns a ParseError and the text it was raised on into a message line and the snippets below it.
 * parse_error_render visits the error with a Visitor, and the overload for its kind writes the
 * message and has snippet_new build a snippet for the position, or two for an unclosed delimiter.
 * snippet_new finds the source line, masks the secrets on it and then lets snippet_line_trim
 * shorten it. The masking has to come first, and the caret is recomputed at both steps, so that it
 * still points at the same place in the text shown.
 */
#include "engine/syn/frame/render.h"

#include <fmt/format.h>

#include "engine/syn/frame/secret_mask.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/location.h"

namespace tolvane::syn {
namespace {

// These lengths count characters, not bytes. The kept lengths leave room for the three dots shown
// at a cut side: 77 + 3 = 80, and 74 + 2 * 3 = 80.
constexpr std::size_t kMaxShown = 80;
constexpr std::size_t kCutAt = 51;
constexpr std::size_t kKeptBefore = 10;
constexpr std::size_t kKeptWhole = 77;
constexpr std::size_t kKeptAfterCut = 74;
constexpr std::string_view kUnclosedExplain = "expected this delimiter to be closed";

// "1 value", "3 values".
std::string counted(std::size_t n, std::string_view noun) { return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s"); }

// The head must end in "line " with its blank, because the number follows directly.
std::string at_text(std::string_view head, Location l) {
  return fmt::format("{}{} column {}", head, l.line, l.column);
}

// A square bracket marks an included bound and a round one an excluded bound; an unbounded side
// adds nothing beside the dots. From 0 included to 256 excluded gives "[0...256)".
std::string bounds_text(Bound lower, Bound upper) {
  std::string out;
  switch (lower.kind) {
    case Bound::Kind::Included: out += fmt::format("[{}", lower.value); break;
    case Bound::Kind::Excluded: out += fmt::format("({}", lower.value); break;
    case Bound::Kind::Unbounded: break;
  }
  out += "...";
  switch (upper.kind) {
    case Bound::Kind::Included: out += fmt::format("{}]", upper.value); break;
    case Bound::Kind::Excluded: out += fmt::format("{})", upper.value); break;
    case Bound::Kind::Unbounded: break;
  }
  return out;
}

// Lives for one render: a single overload runs and fills out, which parse_error_render then moves
// away.
struct Visitor {
  std::string_view whole;
  RenderedError out;

  Location loc(Input at) const { return error_location(at, whole); }
  // Sets the message and adds one snippet. Without an explain text the caret stands alone.
  void one(Input at, std::string text, std::optional<std::string_view> explain = std::nullopt) {
    const Location l = loc(at);
    out.text = std::move(text);
    out.snippets.push_back(snippet_new(whole, l, explain));
  }
  std::string failed(Input at) const { return at_text("Failed to parse query at line ", loc(at)); }
  // The tail has to bring its own comma, since it follows the column number directly.
  std::string found(std::string_view field, std::string_view clause, Input at, std::string_view tail) const {
    const Location l = loc(at);
    return fmt::format("Found '{}' in {} clause at line {} column {}{}", field, clause, l.line, l.column, tail);
  }

  void operator()(const ParseError::Plain& e) { one(e.at, failed(e.at)); }
  void operator()(const ParseError::Expectation& e) { one(e.at, failed(e.at) + " expected " + std::string(e.expected)); }
  void operator()(const ParseError::Hint& e) { one(e.at, failed(e.at), e.hint); }
  void operator()(const ParseError::ExpectationHint& e) {
    one(e.at, failed(e.at) + " expected " + std::string(e.expected), e.hint);
  }
  // The message and the first snippet use the place where the closing delimiter was missed; the
  // second snippet points back at the opening one and carries the explanation.
  void operator()(const ParseError::UnclosedDelimiter& e) {
    const Location l = loc(e.at);
    out.text = at_text("Missing closing delimiter at line ", l);
    out.snippets.push_back(snippet_new(whole, l, std::nullopt));
    out.snippets.push_back(snippet_new(whole, loc(e.opened), kUnclosedExplain));
  }
  void operator()(const ParseError::DepthLimit& e) {
    one(e.at, at_text("Exceeded maximum parse depth at line ", loc(e.at)));
  }
  void operator()(const ParseError::FieldNotGrouped& e) {
    one(e.at, found(e.field, "SELECT", e.at,
                    ", but field is not an aggregate function, and is not present in GROUP BY expression"));
  }
  void operator()(const ParseError::SplitNotSelected& e) {
    one(e.at, found(e.field, "SPLIT ON", e.at, ", but field is is not present in SELECT expression"));
  }
  void operator()(const ParseError::OrderNotSelected& e) {
    one(e.at, found(e.field, "ORDER BY", e.at, ", but field is is not present in SELECT expression"));
  }
  void operator()(const ParseError::GroupNotSelected& e) {
    one(e.at, found(e.field, "GROUP BY", e.at, ", but field is is not present in SELECT expression"));
  }
  void operator()(const ParseError::UnknownRole& e) {
    const Location l = loc(e.at);
    one(e.at, fmt::format("Invalid role '{}' at line {} column {}.", e.role, l.line, l.column));
  }
  // The conversion errors have no separate position: tried is quoted in the message, and its start
  // places the caret.
  void operator()(const ParseError::BadInteger& e) {
    one(e.tried, fmt::format("Failed to parse '{}' as an integer: {}.", e.tried, int_error_text(e.error)));
  }
  void operator()(const ParseError::BadFloat& e) {
    one(e.tried, fmt::format("Failed to parse '{}' as a float: {}.", e.tried, float_error_text(e.error)));
  }
  void operator()(const ParseError::BadDecimal& e) {
    one(e.tried, fmt::format("Failed to parse '{}' as decimal: {}.", e.tried, e.error.message()));
  }
  void operator()(const ParseError::BadRegex& e) {
    one(e.tried, fmt::format("Failed to parse '{}' as a regex: {}.", e.tried, e.error));
  }
  void operator()(const ParseError::IntegerOutOfRange& e) {
    one(e.tried, fmt::format("Failed to parse '{}' as a bounded integer with bounds{}", e.tried,
                             bounds_text(e.lower, e.upper)));
  }
  void operator()(const ParseError::BadUnicodeEscape& e) { one(e.at, "Invalid unicode escape code."); }
  void operator()(const ParseError::PathNotMember& e) {
    const Location l = loc(e.at);
    one(e.at, fmt::format("Path is not a member of {} at line {} column {}", e.path, l.line, l.column));
  }
  void operator()(const ParseError::RowLength& e) {
    const Location l = loc(e.at);
    one(e.at, fmt::format("Found {} in row {} of VALUES at line {} column {}, but the field list names {}",
                          counted(e.values, "value"), e.row, l.line, l.column, counted(e.fields, "field")));
  }
};

}  // namespace

// The return after the switch answers for a value outside the named kinds, so that the function
// returns text on every path.
std::string_view int_error_text(IntErrorKind kind) {
  switch (kind) {
    case IntErrorKind::Empty: return "cannot parse integer from empty string";
    case IntErrorKind::InvalidDigit: return "invalid digit found in string";
    case IntErrorKind::PosOverflow: return "number too large to fit in target type";
    case IntErrorKind::NegOverflow: return "number too small to fit in target type";
    case IntErrorKind::Zero: return "number would be zero for non-zero type";
  }
  return "invalid digit found in string";
}

std::string_view float_error_text(FloatErrorKind kind) {
  return kind == FloatErrorKind::Empty ? "cannot parse float from empty string" : "invalid float literal";
}

// The explicit move is needed because a member of a local variable would otherwise be copied on
// return.
RenderedError parse_error_render(const ParseError& error, std::string_view whole) {
  Visitor v{whole, {}};
  error.visit(v);
  return std::move(v.out);
}

TrimmedLine snippet_line_trim(std::string_view line, std::size_t target) {
  // a. Leading white space, never past the caret.
  std::size_t skipped = 0;
  // Counts characters while removing bytes. As skipped never passes target, the subtraction below
  // cannot wrap.
  while (skipped < target && !line.empty()) {
    const DecodedChar c = decode_char(line);
    if (!is_unicode_space(c.cp)) break;
    line.remove_prefix(c.len);
    ++skipped;
  }
  target -= skipped;
  // Nothing visible is left, so the caret goes to 0 even if it stood beyond the line.
  if (is_blank(line)) return {std::string(), Truncation::None, 0};
  // b. Trailing white space (may take the character under the caret; the caret stays).
  std::size_t keep = 0;
  // Walks forward, as characters vary in byte length, and remembers the byte end of the last one
  // that is not white space: "abc  \r" gives keep = 3.
  for (std::size_t i = 0; i < line.size();) {
    const DecodedChar c = decode_char(line.substr(i));
    i += c.len;
    if (!is_unicode_space(c.cp)) keep = i;
  }
  line = line.substr(0, keep);
  // c. A caret far to the right cuts the start.
  bool cut_start = false;
  // A caret at 51 drops 51 - 10 = 41 characters and ends up at 10. The test also keeps the
  // subtraction from wrapping.
  if (target >= kCutAt) {
    const std::size_t drop = target - kKeptBefore;
    line.remove_prefix(char_prefix_bytes(line, drop));
    target = kKeptBefore;
    cut_start = true;
  }
  // d. A long text cuts the end.
  bool cut_end = false;
  // Measured after the earlier steps. The caret is at most 50 here, or 10 after a start cut, so
  // neither kept length can cut before it.
  if (char_count(line) > kMaxShown) {
    line = line.substr(0, char_prefix_bytes(line, cut_start ? kKeptAfterCut : kKeptWhole));
    cut_end = true;
  }
  const Truncation t = cut_start ? (cut_end ? Truncation::Both : Truncation::Start)
                                 : (cut_end ? Truncation::End : Truncation::None);
  return {std::string(line), t, target};
}

Snippet snippet_new(std::string_view whole, Location location, std::optional<std::string_view> explain) {
  const SourceLine line = source_line(whole, location.line);
  // Columns start at 1 and the target at 0; the check keeps a column of 0 from wrapping.
  const std::size_t target = location.column > 0 ? static_cast<std::size_t>(location.column - 1) : 0;
  const std::size_t error_offset = line.start + char_prefix_bytes(line.text, target);
  // The spans come from the whole text because a secret may have begun on an earlier line. Masking
  // changes the line's length, so the trimming must use masked.target, not target.
  const MaskedLine masked = mask_line(line.text, line.start, target, secret_spans(whole, error_offset));
  TrimmedLine t = snippet_line_trim(masked.text, masked.target);
  Snippet s;
  s.source = std::move(t.text);
  s.truncation = t.truncation;
  s.location = location;
  // Counts into the shown source, while location keeps the line and column of the original text.
  s.offset = t.target;
  s.length = 1;
  if (explain) s.explain = std::string(*explain);
  return s;
}

}  // namespace tolvane::syn
