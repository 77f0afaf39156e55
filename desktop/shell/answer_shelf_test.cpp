/*
 * Checks that an answer is handed out once, under its own token, and that dropping a page leaves
 * other pages' answers in place. Addresses of local ints serve as pages, since the shelf only
 * compares the pointer and never reads through it.
 */
#include "desktop/shell/answer_shelf.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvane::desktop::shell {
namespace desktop_shell_answer_shelf_test {

TEST(AnswerShelf, ServesEachAnswerOnceByItsToken) {
  AnswerShelf shelf;
  int page = 0;
  const std::string a = shelf.put("[1,2]", &page);
  const std::string b = shelf.put("\"other\"", &page);
  EXPECT_NE(a, b);
  // Taken in reverse order of putting, so the lookup must go by token, not by age.
  EXPECT_EQ(shelf.take(b), "\"other\"");
  EXPECT_EQ(shelf.take(a), "[1,2]");
  EXPECT_EQ(shelf.take(a), std::nullopt);  // taken already
  EXPECT_EQ(shelf.take(""), std::nullopt);
  EXPECT_EQ(shelf.take("0123456789abcdef0123456789abcdef"), std::nullopt);
}

TEST(AnswerShelf, TokensAreLongAndUnrepeated) {
  AnswerShelf shelf;
  int page = 0;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string token = shelf.put("null", &page);
    // Two 64-bit words are 16 bytes, written as 32 hex digits.
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(AnswerShelf, DropsOnlyTheAnswersOfThePageThatWentAway) {
  AnswerShelf shelf;
  int gone = 0;
  int stays = 0;
  const std::string a = shelf.put("1", &gone);
  const std::string b = shelf.put("2", &stays);
  shelf.drop(&gone);
  EXPECT_EQ(shelf.take(a), std::nullopt);
  EXPECT_EQ(shelf.take(b), "2");
}

}  // namespace desktop_shell_answer_shelf_test
}  // namespace tolvane::desktop::shell
