/*
 * Renders a parse error as debug text, finds the place it points at, and relabels it with what a
 * rule expected. Rendering and locating both go through ParseError::visit, which hands over the
 * kind held, whether it sits inline or in the owned allocation. Positions are views into the
 * parsed text, so that text must still be alive when any of this runs.
 */
#include "engine/syn/frame/parse_error.h"

#include <fmt/format.h>

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/chars.h"
#include "engine/util/debug_text.h"

namespace tolvane::syn {
namespace {

constexpr std::size_t kDebugPreview = 16;  // characters of a position shown in the debug form

// A position in debug form: the text that starts there, shortened.
std::string pos(Input at) {
  // The limit counts characters but substr needs bytes, hence the conversion. The ellipsis goes
  // outside the quotes and appears only when text was cut off; a position at the end of the input
  // gives an empty quoted text.
  const std::size_t n = char_prefix_bytes(at, kDebugPreview);
  return util::quoted(at.substr(0, n)) + (n < at.size() ? "…" : "");
}

// An unbounded end prints no number, since its value field carries no meaning; Bound::included(5)
// gives "Included(5)".
std::string bound(Bound b) {
  switch (b.kind) {
    case Bound::Kind::Included: return fmt::format("Included({})", b.value);
    case Bound::Kind::Excluded: return fmt::format("Excluded({})", b.value);
    case Bound::Kind::Unbounded: break;
  }
  return "Unbounded";
}

const char* int_kind(IntErrorKind k) {
  // There is no default label, so compilers that check enum switches can report an enumerator left
  // out here. The return after the switch covers values outside the enumeration.
  switch (k) {
    case IntErrorKind::Empty: return "Empty";
    case IntErrorKind::InvalidDigit: return "InvalidDigit";
    case IntErrorKind::PosOverflow: return "PosOverflow";
    case IntErrorKind::NegOverflow: return "NegOverflow";
    case IntErrorKind::Zero: return "Zero";
  }
  return "InvalidDigit";
}

// The visitor behind debug(). std::visit needs a call operator for every alternative, so a kind
// added to the variant without an overload here does not compile. In the format strings "{{" and
// "}}" print single braces.
struct Debug {
  std::string operator()(const ParseError::Plain& e) const { return "Plain { at: " + pos(e.at) + " }"; }
  std::string operator()(const ParseError::Expectation& e) const {
    return fmt::format("Expectation {{ at: {}, expected: {} }}", pos(e.at), util::quoted(e.expected));
  }
  std::string operator()(const ParseError::Hint& e) const {
    return fmt::format("Hint {{ at: {}, hint: {} }}", pos(e.at), util::quoted(e.hint));
  }
  std::string operator()(const ParseError::ExpectationHint& e) const {
    return fmt::format("ExpectationHint {{ at: {}, hint: {}, expected: {} }}", pos(e.at), util::quoted(e.hint),
                       util::quoted(e.expected));
  }
  std::string operator()(const ParseError::UnclosedDelimiter& e) const {
    // Both places are shown, the opening delimiter first, although position() reports only the
    // second.
    return fmt::format("UnclosedDelimiter {{ opened: {}, at: {} }}", pos(e.opened), pos(e.at));
  }
  std::string operator()(const ParseError::DepthLimit& e) const { return "DepthLimit { at: " + pos(e.at) + " }"; }
  // Shared by the four kinds that consist of a position and an owned field name; the caller
  // supplies the kind's name.
  std::string field(const char* name, Input at, const std::string& f) const {
    return fmt::format("{} {{ at: {}, field: {} }}", name, pos(at), util::quoted(f));
  }
  std::string operator()(const ParseError::FieldNotGrouped& e) const { return field("FieldNotGrouped", e.at, e.field); }
  std::string operator()(const ParseError::SplitNotSelected& e) const { return field("SplitNotSelected", e.at, e.field); }
  std::string operator()(const ParseError::OrderNotSelected& e) const { return field("OrderNotSelected", e.at, e.field); }
  std::string operator()(const ParseError::GroupNotSelected& e) const { return field("GroupNotSelected", e.at, e.field); }
  std::string operator()(const ParseError::UnknownRole& e) const {
    return fmt::format("UnknownRole {{ at: {}, role: {} }}", pos(e.at), util::quoted(e.role));
  }
  std::string operator()(const ParseError::BadInteger& e) const {
    // The kinds that failed to convert a text hold it as tried instead of at. It is quoted in full
    // here, not shortened by pos().
    return fmt::format("BadInteger {{ tried: {}, error: {} }}", util::quoted(e.tried), int_kind(e.error));
  }
  std::string operator()(const ParseError::BadFloat& e) const {
    return fmt::format("BadFloat {{ tried: {}, error: {} }}", util::quoted(e.tried),
                       e.error == FloatErrorKind::Empty ? "Empty" : "Invalid");
  }
  std::string operator()(const ParseError::BadDecimal& e) const {
    // The decimal error is an object and has to be asked for its message, whereas BadRegex already
    // stores its message as text.
    return fmt::format("BadDecimal {{ tried: {}, error: {} }}", util::quoted(e.tried), util::quoted(e.error.message()));
  }
  std::string operator()(const ParseError::BadRegex& e) const {
    return fmt::format("BadRegex {{ tried: {}, error: {} }}", util::quoted(e.tried), util::quoted(e.error));
  }
  std::string operator()(const ParseError::IntegerOutOfRange& e) const {
    return fmt::format("IntegerOutOfRange {{ tried: {}, lower: {}, upper: {} }}", util::quoted(e.tried), bound(e.lower),
                       bound(e.upper));
  }
  std::string operator()(const ParseError::BadUnicodeEscape& e) const {
    return "BadUnicodeEscape { at: " + pos(e.at) + " }";
  }
  std::string operator()(const ParseError::PathNotMember& e) const {
    return fmt::format("PathNotMember {{ at: {}, path: {} }}", pos(e.at), util::quoted(e.path));
  }
  std::string operator()(const ParseError::RowLength& e) const {
    // The counts print as bare numbers: a second row with 2 values against 3 named fields ends in
    // "row: 2, values: 2, fields: 3".
    return fmt::format("RowLength {{ at: {}, row: {}, values: {}, fields: {} }}", pos(e.at), e.row, e.values,
                       e.fields);
  }
};

}  // namespace

Input ParseError::position() const {
  return visit(
      [](const auto& e) -> Input {
        // Chosen at compile time for each kind. UnclosedDelimiter also has opened, but its at
        // wins, so the error points where the closer was sought. A new kind needs a member called
        // at or tried, or the else branch fails to compile.
        if constexpr (requires { e.at; }) {
          return e.at;
        } else {
          return e.tried;
        }
      });
}

std::string ParseError::debug() const { return visit(Debug{}); }

// The position and any hint survive the relabelling; only the expected text is set or replaced. An
// Expectation of "a number" relabelled with "a duration" keeps its place and loses "a number". The
// new error stores expected as a view, so the caller's text must outlive it.
ParseError expect_error_as(std::string_view expected, ParseError error) {
  if (const auto* p = error.get_if<ParseError::Plain>()) return ParseError::Expectation{p->at, expected};
  if (const auto* x = error.get_if<ParseError::Expectation>()) return ParseError::Expectation{x->at, expected};
  if (const auto* h = error.get_if<ParseError::Hint>()) return ParseError::ExpectationHint{h->at, h->hint, expected};
  // Every other kind passes through untouched, including ExpectationHint, which therefore keeps
  // the expected text it was first given even when outer rules relabel again.
  return error;
}

}  // namespace tolvane::syn
