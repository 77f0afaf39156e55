#include "engine/err/quoted_value.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::err {
namespace engine_err_quoted_value_test {

TEST(QuotedValue, CutsAfter256BytesAtACharacterBoundary) {
  const std::string three = "\xe2\x82\xac";  // one character of three bytes
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += three;
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {std::string(256, 'a'), std::string(256, 'a')},
      {std::string(257, 'a'), std::string(256, 'a') + "..."},
      {std::string(2'500'000, 'b'), std::string(256, 'b') + "..."},
      // 85 whole characters fill 255 bytes; the 86th would pass the bound.
      {euros, euros.substr(0, 255) + "..."},
      {"a" + euros, "a" + euros.substr(0, 255) + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_value(c.text), c.quoted) << c.text.size();
}

}  // namespace engine_err_quoted_value_test
}  // namespace tolvane::err
