/*
 * Checks which texts become an Index part and which a Field part, and that each shared path is one
 * object even when several threads ask for it together.
 */
#include "engine/sql/ast/constant_paths.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/sql/text/display.h"

namespace tolvane::sql {
namespace engine_sql_ast_constant_paths_test {

TEST(ConstantPaths, OnePartFromText) {
  EXPECT_TRUE(std::holds_alternative<Part::Index>(make_constant_path("12").parts.at(0)));
  EXPECT_TRUE(std::holds_alternative<Part::Index>(make_constant_path("-3").parts.at(0)));
  EXPECT_TRUE(std::holds_alternative<Part::Index>(make_constant_path("+1").parts.at(0)));
  // "99999999999999999999" overflows 64 bits, and "1 " leaves a character unread.
  for (const char* text : {"id", "1a", "", "99999999999999999999", "+", "+-1", "1 "}) {
    const Idiom path = make_constant_path(text);
    ASSERT_EQ(path.parts.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Part::Field>(path.parts[0])) << text;
  }
  EXPECT_EQ(display(in_path()), "in");
  EXPECT_EQ(display(out_path()), "out");
  EXPECT_EQ(display(tk_path()), "tk");
  EXPECT_EQ(marker_path(), hidden_field_path());
  // Equal in value but two statics, so comparing addresses does not replace comparing paths.
  EXPECT_NE(&marker_path(), &hidden_field_path());
}

TEST(ConstantPaths, BuiltOnceForEveryThread) {
  std::vector<const Idiom*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own slot, so no lock is needed; the joins below must finish before the
  // slots are read.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &sd_path(); });
  for (auto& t : threads) t.join();
  for (const Idiom* p : seen) EXPECT_EQ(p, &sd_path());
}

}  // namespace engine_sql_ast_constant_paths_test
}  // namespace tolvane::sql
