// ParseError: the error value every grammar rule carries. A kind (0..18, the variant index) with the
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
  RowLength = 18,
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

template <class K, class V>
inline constexpr bool variant_has = false;
template <class K, class... Ts>
inline constexpr bool variant_has<K, std::variant<Ts...>> = (std::is_same_v<K, Ts> || ...);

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
  // A row of INSERT ... VALUES whose number of values differs from the number of fields named.
  struct RowLength {
    Input at;            // at the row's "("
    std::size_t row;     // counted from 1
    std::size_t values;  // in the row
    std::size_t fields;  // in the field list
  };

  using Variant = std::variant<Plain, Expectation, Hint, ExpectationHint, UnclosedDelimiter, DepthLimit,
                               FieldNotGrouped, SplitNotSelected, OrderNotSelected, GroupNotSelected,
                               UnknownRole, BadInteger, BadFloat, BadDecimal, BadRegex, IntegerOutOfRange,
                               BadUnicodeEscape, PathNotMember, RowLength>;

  template <class K>
    requires variant_has<std::remove_cvref_t<K>, Variant>
  ParseError(K&& kind) {  // NOLINT: implicit from any kind
    using D = std::remove_cvref_t<K>;
    if constexpr (is_light<D>) {
      // The widest kind is set first, so that every byte a copy reads was written.
      light_.template emplace<ExpectationHint>();
      light_.template emplace<D>(std::forward<K>(kind));
    } else {
      owned_ = std::make_unique<Variant>(std::forward<K>(kind));
    }
  }

  // Every missed alternative makes and passes on an error, so the kinds that hold only positions
  // and static texts are kept apart from the few that own text: they copy as plain bytes, and
  // only an owning kind is allocated.
  ParseError(const ParseError& other)
      : light_(other.light_), owned_(other.owned_ ? std::make_unique<Variant>(*other.owned_) : nullptr) {}
  ParseError& operator=(const ParseError& other) {
    if (this != &other) {
      light_ = other.light_;
      owned_ = other.owned_ ? std::make_unique<Variant>(*other.owned_) : nullptr;
    }
    return *this;
  }
  ParseError(ParseError&&) noexcept = default;
  ParseError& operator=(ParseError&&) noexcept = default;
  ~ParseError() = default;

  ParseErrorKind kind() const {
    if (owned_) return static_cast<ParseErrorKind>(owned_->index());
    return kLightKinds[light_.index()];
  }
  // The place the error points at: the position, the tried text's start, or, for an unclosed
  // delimiter, where the closer was sought.
  Input position() const;

  template <class K>
  const K* get_if() const {
    if constexpr (is_light<K>) {
      return owned_ ? nullptr : std::get_if<K>(&light_);
    } else {
      return owned_ ? std::get_if<K>(owned_.get()) : nullptr;
    }
  }

  // Calls `visitor` with the kind held.
  template <class V>
  decltype(auto) visit(V&& visitor) const {
    if (owned_) return std::visit(std::forward<V>(visitor), *owned_);
    return std::visit(std::forward<V>(visitor), light_);
  }

  // Debug form, e.g. Expectation { at: 12, expected: "a duration" } with positions as the number
  // of bytes left from them to the end of the text.
  std::string debug() const;

 private:
  // The kinds without owned text, each trivially copyable.
  using Light = std::variant<Plain, Expectation, Hint, ExpectationHint, UnclosedDelimiter, DepthLimit, BadInteger,
                             BadFloat, BadDecimal, IntegerOutOfRange, BadUnicodeEscape, PathNotMember, RowLength>;
  static constexpr ParseErrorKind kLightKinds[] = {
      ParseErrorKind::Plain,           ParseErrorKind::Expectation,      ParseErrorKind::Hint,
      ParseErrorKind::ExpectationHint, ParseErrorKind::UnclosedDelimiter, ParseErrorKind::DepthLimit,
      ParseErrorKind::BadInteger,      ParseErrorKind::BadFloat,          ParseErrorKind::BadDecimal,
      ParseErrorKind::IntegerOutOfRange, ParseErrorKind::BadUnicodeEscape, ParseErrorKind::PathNotMember,
      ParseErrorKind::RowLength,
  };
  static_assert(std::is_trivially_copyable_v<Light>);
  template <class K>
  static constexpr bool is_light = variant_has<K, Light>;

  Light light_;                     // the kind when owned_ is empty
  std::unique_ptr<Variant> owned_;  // a kind that owns text
};


// Of the errors of two alternatives, the later one survives (the earlier is released).
inline ParseError parse_error_or(ParseError earlier, ParseError later) {
  (void)earlier;
  return later;
}

}  // namespace tolvane::syn
