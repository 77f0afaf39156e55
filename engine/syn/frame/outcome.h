// The three outcomes of a grammar rule. A rule takes the unconsumed input and returns
//   success:            the rest of the input after what it consumed, and its value;
//   recoverable error:  a ParseError; the caller may try something else from its own input;
//   failure (a cut):    a ParseError; every enclosing rule passes it on, the parse ends with it.
// The end of the input is final: no rule ever asks for more.
//
//   Outcome<std::string_view> r = tag_no_case(in, "SELECT");
//   auto [rest, word] = PARSE(tag_no_case(in, "SELECT"));   // passes an error on unchanged
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

#include "engine/syn/frame/parse_error.h"

namespace tolvane::syn {

// The value of a rule that produces nothing.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

template <class T>
struct Success {
  using value_type = T;
  Input rest;
  T value;
};

enum class Severity : std::uint8_t { Recoverable, Failure };

// A rule that did not succeed: its error and whether an enclosing alternative may move on.
struct Fault {
  ParseError error;
  Severity severity = Severity::Recoverable;

  bool is_failure() const { return severity == Severity::Failure; }
  bool is_recoverable() const { return severity == Severity::Recoverable; }
};

template <class T>
using Outcome = std::expected<Success<T>, Fault>;

// The result is built in place: the value is moved once, not into a Success and then again into
// the result.
template <class T>
Outcome<std::decay_t<T>> success(Input rest, T&& value) {
  return Outcome<std::decay_t<T>>(std::in_place, rest, std::forward<T>(value));
}
inline Outcome<Unit> success(Input rest) { return Success<Unit>{rest, {}}; }
// success() for variant payloads holding containers (record-id keys, range bounds): the value is
// assigned into a result built in place, since moving it through a temporary Success makes GCC 12
// warn that the variant's storage may be uninitialised.
template <class T>
Outcome<std::decay_t<T>> success_assigned(Input rest, T&& value) {
  Outcome<std::decay_t<T>> out(std::in_place, rest, std::decay_t<T>{});
  out->value = std::forward<T>(value);
  return out;
}

inline std::unexpected<Fault> recoverable(ParseError error) {
  return std::unexpected<Fault>(Fault{std::move(error), Severity::Recoverable});
}
inline std::unexpected<Fault> failure(ParseError error) {
  return std::unexpected<Fault>(Fault{std::move(error), Severity::Failure});
}
// The common miss of a primitive: a recoverable Plain error at `at`, built in place.
inline std::unexpected<Fault> plain(Input at) {
  return std::unexpected<Fault>(std::in_place, ParseError(ParseError::Plain{at}), Severity::Recoverable);
}

// The same fault under another success type.
inline std::unexpected<Fault> pass(Fault fault) { return std::unexpected<Fault>(std::move(fault)); }

// The type of what a rule `F` returns when given an Input, and of its value.
template <class F>
using rule_outcome_t = std::invoke_result_t<F&, Input>;
template <class F>
using rule_value_t = typename rule_outcome_t<F>::value_type::value_type;

}  // namespace tolvane::syn

// Evaluates an Outcome; on a recoverable error or a failure returns it unchanged from the enclosing
// rule (whose success type may differ), otherwise yields the Success {rest, value}.
#define PARSE(...)                                                               \
  ({                                                                             \
    auto tolvane_parse_outcome_ = (__VA_ARGS__);                                 \
    if (!tolvane_parse_outcome_.has_value())                                     \
      return ::std::unexpected<::tolvane::syn::Fault>(                           \
          ::std::move(tolvane_parse_outcome_).error());                          \
    ::std::move(*tolvane_parse_outcome_);                                        \
  })
