/*
 * Pins the output of the quoting, float and lossy-decoding functions at the edges where one form
 * gives way to another. Non-ASCII input is spelled as raw UTF-8 bytes, while the expected escapes
 * show code points.
 */
#include "engine/util/debug_text.h"

#include <gtest/gtest.h>

namespace tolvane::util {
namespace engine_util_debug_text_test {

TEST(DebugText, QuotedEscapesOnlyWhatDoesNotPrint) {
  EXPECT_EQ(quoted(""), R"("")");
  EXPECT_EQ(quoted("plain 'text'"), R"("plain 'text'")");
  // The bytes c2 85 decode to (0x02 << 6) | 0x05 = 0x85, a control, so one escape stands for both
  // bytes.
  EXPECT_EQ(quoted("\x7f\xc2\x85"), R"("\u{7f}\u{85}")");
  EXPECT_EQ(quoted("\xe2\x80\xa8"), R"("\u{2028}")");
  EXPECT_EQ(quoted("\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\"");
  // c3 announces two bytes but the text ends, so the byte is written alone in the \x form.
  EXPECT_EQ(quoted("\xc3"), R"("\xc3")");  // cut sequence
}

TEST(DebugText, FloatsWithoutExponent) {
  // The scientific form is 5e-324, so the point lands at -323 and 323 zeros go in front of the 5.
  EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
  // Exponent 308 puts 309 digits before the point: 17 significant ones and 292 zeros.
  EXPECT_EQ(float_text(1.7976931348623157e308).size(), 309u);
  EXPECT_EQ(float_text(-0.0), "-0");
  EXPECT_EQ(float_debug(-0.0), "-0.0");
  EXPECT_EQ(float_debug(2.0), "2.0");
  EXPECT_EQ(float_debug(0.5f), "0.5");
}

TEST(DebugText, QuotedEscapesInvisibleAndCombiningCharacters) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"e\xcc\x81", R"("e\u{301}")"},          // combining acute accent
      {"\xc3\xa9", "\"\xc3\xa9\""},             // the precomposed letter prints
      {"a b", R"("a b")"},                       // the space prints
      {"\xc2\xa0", R"("\u{a0}")"},               // no-break space
      {"\xcd\xb8", R"("\u{378}")"},              // unassigned
      {"\xee\x80\x80", R"("\u{e000}")"},          // private use
      {"\xe2\x80\x8b", R"("\u{200b}")"},          // zero-width space
      {"\xe6\x97\xa5", "\"\xe6\x97\xa5\""},       // a CJK ideograph prints
      {"q\"b\\n\n'", R"("q\"b\\n\n'")"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(quoted(text), shown) << shown;
}

TEST(DebugText, DebugFloatsUseExponentsOnlyAtTheExtremes) {
  // The rows straddle both limits: 0.0001 and 9999999999999998, the last double below 1e16, stay
  // fixed, while 0.00001 and 1e16 take an exponent.
  const std::pair<double, std::string_view> cases[] = {
      {1.0, "1.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {1.5e-7, "1.5e-7"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {-1.25e300, "-1.25e300"},
      {5e-324, "5e-324"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(float_debug(v), text);
  EXPECT_EQ(float_debug(1e20f), "1e20");
  // Needs the float overload: widened to double first, 1.2f would show as 1.2000000476837158.
  EXPECT_EQ(float_debug(1.2f), "1.2");
  EXPECT_EQ(float_with_point(1e16), "10000000000000000.0");
  // Large whole numbers by their shortest digits, not their exact binary value.
  EXPECT_EQ(float_with_point(1e23), "100000000000000000000000.0");
  EXPECT_EQ(float_text(-1e23), "-100000000000000000000000");
  EXPECT_EQ(float_text(1.5e300), "15" + std::string(299, '0'));
  EXPECT_EQ(float_text(123.456), "123.456");
  EXPECT_EQ(float_text(0.25f), "0.25");
  EXPECT_EQ(float_text(1e23f), "100000000000000000000000");
  EXPECT_EQ(float_with_point(5.0), "5.0");
}

TEST(DebugText, LossyTextReplacesBadSequences) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  // The literal is split because a hex escape would otherwise take the b as another digit.
  EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\xef\xbf\xbd" "b");
  // The cut sequence e2 82 becomes one replacement character, not one per byte.
  EXPECT_EQ(utf8_lossy("a\xe2\x82"), "a\xef\xbf\xbd");
}

}  // namespace engine_util_debug_text_test
}  // namespace tolvane::util
