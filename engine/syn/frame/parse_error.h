// ParseError: the error value every grammar rule carries. A kind (0..17, the variant index) with the
// fields of that kind. Positions are suffixes of the text being parsed (views, never owned); the
// line and column are worked out only when the error is rendered (render.h). Static texts
// (expected, hint, path) must point at text that outlives the error, in practice string literals;
// the field, role and regex texts are owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/value/decimal.h"

namespace tolvane::syn {

// The unconsumed input of a rule: always a suffix of the whole text being parsed.
using Input = std::string_view;

enum class ParseErrorKind : std::uint8_t {
  Plain = 0,
  Expectation = 1,
  Hint = 2,
  ExpectationHint = 3,
  UnclosedDelimiter = 4,
  DepthLimit = 5,
  FieldNotGrouped = 6,
  SplitNotSelected = 7,
  OrderNotSelected = 8,
  GroupNotSelected = 9,
  UnknownRole = 10,
  BadInteger = 11,
  BadFloat = 12,
  BadDecimal = 13,
  BadRegex = 14,
  IntegerOutOfRange = 15,
  BadUnicodeEscape = 16,
  PathNotMember = 17,
};

// Why digits did not convert to an integer.
enum class IntErrorKind : std::uint8_t { Empty, InvalidDigit, PosOverflow, NegOverflow, Zero };
// Why text did not convert to a float.
enum class FloatErrorKind : std::uint8_t { Empty, Invalid };

// One end of the range of IntegerOutOfRange.
struct Bound {
  enum class Kind : std::uint8_t { Included, Excluded, Unbounded };
  Kind kind = Kind::Unbounded;
  std::uint32_t value = 0;

  static Bound included(std::uint32_t v) { return {Kind::Included, v}; }
  static Bound excluded(std::uint32_t v) { return {Kind::Excluded, v}; }
  static Bound unbounded() { return {Kind::Unbounded, 0}; }
  friend bool operator==(const Bound&, const Bound&) = default;
};

struct ParseError {
  struct Plain {
    Input at;
  };
  struct Expectation {
    Input at;
    std::string_view expected;
  };
  struct Hint {
    Input at;
    std::string_view hint;
  };
  struct ExpectationHint {
    Input at;
    std::string_view hint;
    std::string_view expected;
  };
  struct UnclosedDelimiter {
    Input opened;  // at the opening delimiter
    Input at;      // where the closing delimiter was sought
  };
  struct DepthLimit {
    Input at;
  };
  struct FieldNotGrouped {
    Input at;
    std::string field;
  };
  struct SplitNotSelected {
    Input at;
    std::string field;
  };
  struct OrderNotSelected {
    Input at;
    std::string field;
  };
  struct GroupNotSelected {
    Input at;
    std::string field;
  };
  struct UnknownRole {
    Input at;
    std::string role;
  };
  struct BadInteger {
    Input tried;
    IntErrorKind error;
  };
  struct BadFloat {
    Input tried;
    FloatErrorKind error;
  };
  struct BadDecimal {
    Input tried;
    sql::DecimalError error;
  };
  struct BadRegex {
    Input tried;
    std::string error;  // the regular-expression compiler's message
  };
  struct IntegerOutOfRange {
    Input tried;
    Bound lower;
    Bound upper;
  };
  struct BadUnicodeEscape {
    Input at;
  };
  struct PathNotMember {
    Input at;
    std::string_view path;
  };

  using Variant = std::variant<Plain, Expectation, Hint, ExpectationHint, UnclosedDelimiter, DepthLimit,
                               FieldNotGrouped, SplitNotSelected, OrderNotSelected, GroupNotSelected,
                               UnknownRole, BadInteger, BadFloat, BadDecimal, BadRegex, IntegerOutOfRange,
                               BadUnicodeEscape, PathNotMember>;

  Variant value;

  template <class K>
    requires std::is_constructible_v<Variant, K&&>
  ParseError(K&& kind) : value(std::forward<K>(kind)) {}  // NOLINT: implicit from any kind

  // Every missed alternative makes and passes on an error, so the kinds of plain positions and
  // static texts move without the variant's general dispatch.
  ParseError(const ParseError&) = default;
  ParseError& operator=(const ParseError&) = default;
  ParseError(ParseError&& other) noexcept : value(moved(other.value)) {}
  ParseError& operator=(ParseError&& other) noexcept {
    if (this != &other) value.~Variant(), std::construct_at(&value, moved(other.value));
    return *this;
  }
  ~ParseError() = default;

  ParseErrorKind kind() const { return static_cast<ParseErrorKind>(value.index()); }
  // The place the error points at: the position, the tried text's start, or, for an unclosed
  // delimiter, where the closer was sought.
  Input position() const;

  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&value);
  }

  static Variant moved(Variant& v) noexcept {
    switch (v.index()) {
      case 0: return Variant(std::in_place_index<0>, *std::get_if<0>(&v));
      case 1: return Variant(std::in_place_index<1>, *std::get_if<1>(&v));
      case 2: return Variant(std::in_place_index<2>, *std::get_if<2>(&v));
      case 3: return Variant(std::in_place_index<3>, *std::get_if<3>(&v));
      default: return Variant(std::move(v));
    }
  }

  // Debug form, e.g. Expectation { at: 12, expected: "a duration" } with positions as the number
  // of bytes left from them to the end of the text.
  std::string debug() const;
};

// Of the errors of two alternatives, the later one survives (the earlier is released).
inline ParseError parse_error_or(ParseError earlier, ParseError later) {
  (void)earlier;
  return later;
}

}  // namespace tolvane::syn
