/*
 * Checks the values of the peek settings and that repeated calls, from one thread or two, return
 * the same object.
 */
#include "engine/iam/token_peek.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvane::iam {
namespace engine_iam_token_peek_test {

TEST(TokenPeek, AnEmptyHmacSecretAndHs256WithEveryCheckOff) {
  EXPECT_TRUE(token_peek_key().secret.empty());
  const auto& v = token_peek_validation();
  EXPECT_EQ(v.algorithm, "HS256");
  EXPECT_FALSE(v.validate_signature);
  EXPECT_FALSE(v.validate_exp);
  EXPECT_FALSE(v.validate_nbf);
}

TEST(TokenPeek, EveryReaderSeesTheOneValue) {
  const TokenPeekValidation* here = &token_peek_validation();
  const TokenPeekValidation* there = nullptr;
  std::thread t([&] { there = &token_peek_validation(); });
  // Joining first makes the other thread's write to there visible and finished before the
  // comparison.
  t.join();
  EXPECT_EQ(here, there);
  EXPECT_EQ(&token_peek_key(), &token_peek_key());
}

}  // namespace engine_iam_token_peek_test
}  // namespace tolvane::iam
