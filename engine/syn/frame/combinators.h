// The ways grammar rules combine. A rule is anything callable as `Outcome<T>(Input)`; a lambda
// binds extra arguments: [](Input in) { return tag_no_case(in, "FROM"); }.
//
//   alt(in, a, b, c)          first success wins; a failure stops at once; all recoverable:
//                             the error of the last rule tried
//   opt(in, r)                a recoverable error becomes an absent value, input unchanged
//   many0 / many1(in, r)      repeat until a recoverable error; a step that consumes nothing
//                             ends the repetition with a recoverable Plain there
//   separated_list1(in, e, s) e (s e)*, ending before a separator whose element does not follow
//   cut(outcome)              a recoverable error becomes a failure
//   look_ahead(in, r)         r's success, with the input it started from
//   expect_as(text, outcome)  names what was expected (see below)
//   close_delimiter(...)      a missing closer becomes the failure UnclosedDelimiter
//   recognize(in, r)          the slice r consumed instead of its value
//   with_explanation(...)     upgrades an error when a probe matches where it stopped
//
// Failures always pass through unchanged. Header-only and allocation-free, apart from the
// vectors the repetitions collect.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

template <class F, class... Fs>
rule_outcome_t<F> alt(Input in, F&& first, Fs&&... rest) {
  auto r = first(in);
  if constexpr (sizeof...(Fs) == 0) {
    return r;
  } else {
    if (r.has_value() || r.error().is_failure()) return r;
    return alt(in, std::forward<Fs>(rest)...);  // the earlier error is released here
  }
}

template <class F>
Outcome<std::optional<rule_value_t<F>>> opt(Input in, F&& rule) {
  auto r = rule(in);
  if (r.has_value()) return Success<std::optional<rule_value_t<F>>>{r->rest, std::move(r->value)};
  if (r.error().is_failure()) return pass(std::move(r).error());
  return Success<std::optional<rule_value_t<F>>>{in, std::nullopt};
}

template <class F>
Outcome<std::vector<rule_value_t<F>>> many0(Input in, F&& rule) {
  std::vector<rule_value_t<F>> items;
  for (;;) {
    auto r = rule(in);
    if (!r.has_value()) {
      if (r.error().is_failure()) return pass(std::move(r).error());
      return success(in, std::move(items));
    }
    if (r->rest.size() == in.size()) return plain(in);
    in = r->rest;
    items.push_back(std::move(r->value));
  }
}

template <class F>
Outcome<std::vector<rule_value_t<F>>> many1(Input in, F&& rule) {
  auto first = rule(in);
  if (!first.has_value()) return pass(std::move(first).error());
  if (first->rest.size() == in.size()) return plain(in);
  auto more = PARSE(many0(first->rest, rule));
  more.value.insert(more.value.begin(), std::move(first->value));
  return more;
}

// many0 / many1 for rules whose values are dropped (white space, comments).
template <class F>
Outcome<Unit> skip_many0(Input in, F&& rule) {
  for (;;) {
    auto r = rule(in);
    if (!r.has_value()) {
      if (r.error().is_failure()) return pass(std::move(r).error());
      return success(in);
    }
    if (r->rest.size() == in.size()) return plain(in);
    in = r->rest;
  }
}

template <class F>
Outcome<Unit> skip_many1(Input in, F&& rule) {
  auto first = rule(in);
  if (!first.has_value()) return pass(std::move(first).error());
  if (first->rest.size() == in.size()) return plain(in);
  return skip_many0(first->rest, rule);
}

// One or more elements with separators between them. A separator that consumes nothing is a
// recoverable Plain there (it would loop for ever otherwise).
template <class E, class S>
Outcome<std::vector<rule_value_t<E>>> separated_list1(Input in, E&& element, S&& separator) {
  std::vector<rule_value_t<E>> items;
  auto first = element(in);
  if (!first.has_value()) return pass(std::move(first).error());
  items.push_back(std::move(first->value));
  in = first->rest;
  for (;;) {
    auto sep = separator(in);
    if (!sep.has_value()) {
      if (sep.error().is_failure()) return pass(std::move(sep).error());
      return success(in, std::move(items));
    }
    if (sep->rest.size() == in.size()) return plain(in);
    auto next = element(sep->rest);
    if (!next.has_value()) {
      if (next.error().is_failure()) return pass(std::move(next).error());
      return success(in, std::move(items));  // the separator stays unconsumed
    }
    items.push_back(std::move(next->value));
    in = next->rest;
  }
}

template <class T>
Outcome<T> cut(Outcome<T> r) {
  if (!r.has_value() && r.error().is_recoverable()) r.error().severity = Severity::Failure;
  return r;
}

template <class F>
rule_outcome_t<F> look_ahead(Input in, F&& rule) {
  auto r = rule(in);
  if (r.has_value()) r->rest = in;
  return r;
}

// Names what was expected: Plain and Expectation become Expectation with `expected` (an earlier
// text is replaced), Hint becomes ExpectationHint; every other kind passes unchanged. The severity
// stays as it was. `expected` must outlive the error (a literal).
ParseError expect_error_as(std::string_view expected, ParseError error);

template <class T>
Outcome<T> expect_as(std::string_view expected, Outcome<T> r) {
  if (!r.has_value()) r.error().error = expect_error_as(expected, std::move(r.error().error));
  return r;
}

// The closer of a delimiter opened at `opened`, tried on `in`: its recoverable error becomes the
// failure UnclosedDelimiter {opened, in}.
template <class F>
rule_outcome_t<F> close_delimiter(Input opened, Input in, F&& closer) {
  auto r = closer(in);
  if (r.has_value() || r.error().is_failure()) return r;
  return failure(ParseError::UnclosedDelimiter{opened, in});
}

template <class F>
Outcome<std::string_view> recognize(Input in, F&& rule) {
  auto r = rule(in);
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest, in.substr(0, in.size() - r->rest.size()));
}

template <class F, class G>
auto map(Input in, F&& rule, G&& fn) -> Outcome<std::decay_t<decltype(fn(std::declval<rule_value_t<F>>()))>> {
  auto r = rule(in);
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest, fn(std::move(r->value)));
}

// Where the grammar knows a common mistake: when `inner` stops with a Plain or Expectation error,
// `probe` runs at the error's position; if it matches, Plain becomes Hint {explanation} and
// Expectation becomes ExpectationHint {explanation, expected}. What the probe read is dropped; the
// severity never changes; other kinds pass unchanged.
template <class T, class P>
Outcome<T> with_explanation(Outcome<T> r, P&& probe, std::string_view explanation) {
  if (r.has_value()) return r;
  ParseError& e = r.error().error;
  if (const auto* p = e.get_if<ParseError::Plain>()) {
    if (probe(p->at).has_value()) e = ParseError::Hint{p->at, explanation};
  } else if (const auto* x = e.get_if<ParseError::Expectation>()) {
    if (probe(x->at).has_value()) e = ParseError::ExpectationHint{x->at, explanation, x->expected};
  }
  return r;
}

}  // namespace tolvane::syn
