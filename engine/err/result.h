// Result<T>: what every fallible engine operation returns, its value or one EngineError.
//
//   Result<Table> load(...);
//   Result<void> check(...);
//   Result<int> f() {
//     Table t = TRY(load(...));      // returns the error from f() on failure
//     TRY(check(...));               // works for Result<void> too
//     if (bad) return fail(err::TbNotFound{"person"});
//     return 1;
//   }
//
// TRY works on any std::expected and passes its error on unchanged, so it also serves functions
// whose error type an EngineError converts into (the client's DbClientError). Given a named
// result, TRY copies the value out; given a temporary, it moves.
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

#include "engine/err/engine_error.h"

namespace tolvane {

template <class T>
using Result = std::expected<T, EngineError>;

// The failed result for an error: return fail(err::TxFinished{});
inline std::unexpected<EngineError> fail(EngineError error) { return std::unexpected<EngineError>(std::move(error)); }

namespace detail {

template <class T, class E>
T try_take(std::expected<T, E>&& r) {
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}
template <class T, class E>
T try_take(const std::expected<T, E>& r) {
  if constexpr (!std::is_void_v<T>) return *r;
}
template <class T, class E>
E try_error(std::expected<T, E>&& r) {
  return std::move(r).error();
}
template <class T, class E>
E try_error(const std::expected<T, E>& r) {
  return r.error();
}

}  // namespace detail
}  // namespace tolvane

// Evaluates a std::expected; on failure returns its error from the enclosing function, otherwise
// yields the value (nothing for a void result).
#define TRY(...)                                                                                     \
  ({                                                                                                 \
    auto&& tolvane_try_result_ = (__VA_ARGS__);                                                      \
    if (!tolvane_try_result_.has_value())                                                            \
      return ::std::unexpected(                                                                      \
          ::tolvane::detail::try_error(static_cast<decltype(tolvane_try_result_)&&>(tolvane_try_result_))); \
    ::tolvane::detail::try_take(static_cast<decltype(tolvane_try_result_)&&>(tolvane_try_result_));  \
  })
