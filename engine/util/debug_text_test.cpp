#include "engine/util/debug_text.h"

#include <gtest/gtest.h>

namespace tolvane::util {
namespace {

TEST(DebugText, QuotedEscapesOnlyWhatDoesNotPrint) {
  EXPECT_EQ(quoted(""), R"("")");
  EXPECT_EQ(quoted("plain 'text'"), R"("plain 'text'")");
  EXPECT_EQ(quoted("\x7f\xc2\x85"), R"("\u{7f}\u{85}")");
  EXPECT_EQ(quoted("\xe2\x80\xa8"), R"("\u{2028}")");
  EXPECT_EQ(quoted("\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\"");
  EXPECT_EQ(quoted("\xc3"), R"("\xc3")");  // cut sequence
}

TEST(DebugText, FloatsWithoutExponent) {
  EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(float_text(1.7976931348623157e308).size(), 309u);
  EXPECT_EQ(float_text(-0.0), "-0");
  EXPECT_EQ(float_debug(-0.0), "-0.0");
  EXPECT_EQ(float_debug(2.0), "2.0");
  EXPECT_EQ(float_debug(0.5f), "0.5");
}

TEST(DebugText, LossyTextReplacesBadSequences) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(utf8_lossy("a\xe2\x82"), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace tolvane::util
