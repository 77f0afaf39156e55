#include "engine/util/encoding.h"

#include <gtest/gtest.h>

namespace tolvane::util {
namespace engine_util_encoding_test {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesTheStandardVectorsInEveryAlphabet) {
  struct Case {
    std::string_view in, std, std_nopad, url_nopad;
  };
  // RFC 4648 section 10, plus bytes that differ between the two alphabets.
  const Case cases[] = {
      {"", "", "", ""},
      {"f", "Zg==", "Zg", "Zg"},
      {"fo", "Zm8=", "Zm8", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.in, Base64::Standard), c.std);
    EXPECT_EQ(base64_encode(c.in, Base64::StandardNoPad), c.std_nopad);
    EXPECT_EQ(base64_encode(c.in, Base64::UrlNoPad), c.url_nopad);
    EXPECT_EQ(base64_decode(c.std, Base64::Standard), bytes(c.in)) << c.std;
    EXPECT_EQ(base64_decode(c.url_nopad, Base64::UrlNoPad), bytes(c.in)) << c.url_nopad;
  }
}

TEST(Base64, RefusesMalformedText) {
  const std::pair<std::string_view, Base64> bad[] = {
      {"Zg=", Base64::Standard},     // wrong length with padding
      {"Zg", Base64::Standard},      // padding missing
      {"Zg==", Base64::UrlNoPad},    // padding where none is allowed
      {"Zh==", Base64::Standard},    // non-zero trailing bits
      {"Z", Base64::StandardNoPad},  // one character cannot hold a byte
      {"-_-_", Base64::Standard},    // url alphabet given to the standard decoder
      {"Zm9v\n", Base64::StandardNoPad},
  };
  for (const auto& [text, alphabet] : bad) EXPECT_FALSE(base64_decode(text, alphabet)) << text;
}

TEST(Hex, RoundTripsAndRefusesBadDigits) {
  EXPECT_EQ(hex_encode(std::string_view("\x00\x7f\xff", 3)), "007fff");
  EXPECT_EQ(hex_decode("007FfF"), (std::vector<std::uint8_t>{0x00, 0x7f, 0xff}));
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
}

TEST(Utf8, ReportsWhereAndWhyBytesAreInvalid) {
  struct Case {
    std::string_view in;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"plain", std::nullopt},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xa5", std::nullopt},  // é € 🔥
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"x\xe2\x82(", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"abc\xe2\x82", "incomplete utf-8 byte sequence from index 3"},
      // Long ASCII runs, read a word at a time: failures after, inside and at the end of a word.
      {"0123456789abcdefghij", std::nullopt},
      {"01234567\xc3\xa9" "89abcdef\xe2\x82\xac", std::nullopt},
      {"0123456789abcdef\xff", "invalid utf-8 sequence of 1 bytes from index 16"},
      {"0123456789a\xff" "cdefgh", "invalid utf-8 sequence of 1 bytes from index 11"},
      {"01234567\xc3\xa9" "89abcde\xe2\x82", "incomplete utf-8 byte sequence from index 17"},
  };
  for (const auto& c : cases) {
    auto r = utf8_check(c.in);
    if (!c.failure) {
      EXPECT_FALSE(r) << r->to_string();
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->to_string(), *c.failure);
    }
  }
}

}  // namespace engine_util_encoding_test
}  // namespace tolvane::util
