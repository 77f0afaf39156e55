// The argument decoding of the built-ins: one shape per function, a list of parameter kinds
// (engine/fnc/arg_kinds.h) of which a trailing run may be optional (arg::Opt<K>).
//
//   decode_args<K...>(name, args)  -> the converted arguments in order, or InvalidArguments:
//     without optional parameters   the count first ("Expected no arguments.", "Expected 1
//                                   argument.", "Expected 2 arguments.", ...), then each argument
//                                   from the first: "Argument <n> was the wrong type. " followed
//                                   by the refusal's text ("Expected a array but found 'x'")
//     with optional parameters      position by position: a missing required argument or one
//                                   left over after the last parameter is the count message
//                                   ("Expected 0 or 1 arguments.", "Expected 1 or 2 arguments.",
//                                   "Expected 2 or 3 arguments.", "Expected 1, 2, or 3
//                                   arguments.", "Expected 0, 1, or 2 arguments."), so a refused
//                                   earlier argument is reported before too many arguments
//   decode_args_bare<K...>         the same, but a refused optional argument is the refusal itself
//                                   (CoerceTo), not wrapped with the function's name
//
// An argument written in the call is present even when it is NONE; only a missing one is absent.
// Every value ends in the result or released. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/fnc/arg_kinds.h"
#include "engine/fnc/args.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

namespace detail {

template <class K>
struct IsOpt : std::false_type {};
template <class K>
struct IsOpt<arg::Opt<K>> : std::true_type {};

template <class... K>
constexpr std::size_t kRequired = (0 + ... + (IsOpt<K>::value ? 0 : 1));

template <bool kBare, class... K, std::size_t... I>
Result<std::tuple<typename K::type...>> decode_each(std::string_view name, std::vector<sql::Value>& args,
                                                   std::index_sequence<I...>) {
  constexpr std::size_t kTotal = sizeof...(K);
  constexpr std::size_t kReq = kRequired<K...>;
  constexpr bool kFixed = kReq == kTotal;
  if (kFixed && args.size() != kTotal) return fail(invalid_arguments(name, arity_message(kReq, kTotal)));
  // Filled position by position (some kinds have no empty state); an absent optional is an engaged
  // slot holding nothing.
  std::tuple<std::optional<typename K::type>...> slots;
  std::optional<EngineError> failure;
  // Each position in order; the first failure stops the rest.
  [[maybe_unused]] auto one = [&]<class Kind, std::size_t N>() {
    if (failure) return;
    if constexpr (IsOpt<Kind>::value) {
      if (N >= args.size()) {
        std::get<N>(slots).emplace(std::nullopt);
        return;
      }
      Result<typename Kind::inner::type> got = Kind::inner::take(std::move(args[N]));
      if (!got) {
        failure = kBare ? std::move(got.error()) : wrong_type(name, N + 1, got.error());
        return;
      }
      std::get<N>(slots).emplace(std::move(*got));
    } else {
      if (N >= args.size()) {
        failure = invalid_arguments(name, arity_message(kReq, kTotal));
        return;
      }
      Result<typename Kind::type> got = Kind::take(std::move(args[N]));
      if (!got) {
        failure = wrong_type(name, N + 1, got.error());
        return;
      }
      std::get<N>(slots).emplace(std::move(*got));
    }
  };
  (one.template operator()<K, I>(), ...);
  if (failure) return fail(std::move(*failure));
  if (args.size() > kTotal) return fail(invalid_arguments(name, arity_message(kReq, kTotal)));
  return std::tuple<typename K::type...>(std::move(*std::get<I>(slots))...);
}

}  // namespace detail

template <class... K>
Result<std::tuple<typename K::type...>> decode_args(std::string_view name, std::vector<sql::Value> args) {
  return detail::decode_each<false, K...>(name, args, std::index_sequence_for<K...>{});
}

template <class... K>
Result<std::tuple<typename K::type...>> decode_args_bare(std::string_view name, std::vector<sql::Value> args) {
  return detail::decode_each<true, K...>(name, args, std::index_sequence_for<K...>{});
}

}  // namespace tolvane::fnc
