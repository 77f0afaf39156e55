#include "engine/err/within_memory.h"

#include <gtest/gtest.h>

#include <expected>
#include <new>
#include <string>

namespace tolvane::err {
namespace engine_err_within_memory_test {

// An error type of a caller above the engine, made from an engine error.
struct CallerError {
  CallerError(EngineError e) : text(e.to_string()) {}  // NOLINT: implicit, as the callers' are
  std::string text;
};

TEST(WithinMemory, MemoryRunningOutBecomesTheOutOfMemoryError) {
  const Result<int> out = within_memory([]() -> Result<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().to_string(), "Internal database error: the statement ran out of memory");
  const std::expected<int, CallerError> caller =
      within_memory([]() -> std::expected<int, CallerError> { throw std::bad_alloc(); });
  ASSERT_FALSE(caller.has_value());
  EXPECT_EQ(caller.error().text, "Internal database error: the statement ran out of memory");
}

TEST(WithinMemory, AnswersAndOtherFailuresPassUnchanged) {
  EXPECT_EQ(within_memory([]() -> Result<int> { return 7; }), Result<int>(7));
  const Result<void> failed = within_memory([]() -> Result<void> { return fail(Thrown{"no"}); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is<Thrown>());
}

}  // namespace engine_err_within_memory_test
}  // namespace tolvane::err
