/*
 * Exercises TRY, which unwraps a Result or returns its error from the enclosing function. Small
 * helpers apply it to plain, void, move-only and named results, and the tests compare what comes
 * out. The last case carries the error into a wider type.
 */
#include "engine/err/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvane {
namespace engine_err_result_test {

Result<int> parse_positive(int v) {
  if (v <= 0) return fail(err::InvalidLimit{std::to_string(v)});
  return v;
}

Result<void> check_even(int v) {
  if (v % 2) return fail(err::Internal{"odd"});
  return {};
}

Result<int> doubled_even(int v) {
  const int p = TRY(parse_positive(v));
  // A void result leaves nothing to bind; an odd 3 returns here, before the doubling.
  TRY(check_even(p));
  return p * 2;
}

Result<std::unique_ptr<int>> boxed(int v) { return std::make_unique<int>(v); }

Result<int> unbox(int v) {
  std::unique_ptr<int> p = TRY(boxed(v));  // move-only values move out of a temporary
  return *p;
}

Result<int> from_named(const Result<int>& r) {
  int v = TRY(r);  // a named result is copied from, not consumed
  return v + 1;
}

TEST(Result, TryYieldsTheValueOrPassesTheErrorOn) {
  EXPECT_EQ(doubled_even(4), 8);
  EXPECT_EQ(doubled_even(-1), fail(err::InvalidLimit{"-1"}));
  EXPECT_EQ(doubled_even(3).error().to_string(), "Internal database error: odd");
  EXPECT_EQ(unbox(7), 7);
  const Result<int> named = 4;
  EXPECT_EQ(from_named(named), 5);
  EXPECT_EQ(named, 4);
  EXPECT_EQ(from_named(fail(err::TxFinished{})), fail(err::TxFinished{}));
}

TEST(Result, TryPassesAnEngineErrorIntoAWiderErrorType) {
  struct Wide {
    Wide(EngineError e) : inner(std::move(e)) {}  // NOLINT: implicit like the client's error
    EngineError inner;
  };
  // Wide's implicit constructor lets TRY return the EngineError here: 0 fails in parse_positive
  // and arrives as inner.
  const auto f = [](int v) -> std::expected<int, Wide> { return TRY(parse_positive(v)) + 1; };
  EXPECT_EQ(f(1).value(), 2);
  EXPECT_EQ(f(0).error().inner, EngineError(err::InvalidLimit{"0"}));
}

}  // namespace engine_err_result_test
}  // namespace tolvane
