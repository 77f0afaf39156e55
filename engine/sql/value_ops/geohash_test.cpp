/*
 * Checks the codec against tables of expected results and by round trips from text to point and
 * back. Decoded coordinates can be compared with EXPECT_EQ because halving these ranges is exact
 * in a double at the lengths used.
 */
#include "engine/sql/value_ops/geohash.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::sql {
namespace engine_sql_value_ops_geohash_test {

TEST(Geohash, Encode) {
  struct Case {
    double x;
    double y;
    std::size_t length;
    std::string expected;
  };
  // For (0, 0) the first bit of each axis is 0, which leaves both ranges below zero, so the next
  // three bits are 1: 00111, index 7.
  const Case cases[] = {
      {0, 0, 0, ""},
      {0, 0, 1, "7"},  // both coordinates on their midpoints: the lower halves
      {0, 0, 12, "7zzzzzzzzzzz"},
      {181, 0, 1, "r"},  // beyond the range: every longitude bit 1
      {-181, 0, 1, "2"},
      {180, 90, 2, "zz"},
      {-180, -90, 2, "00"},
      {-5.6, 42.6, 5, "ezs42"},
      {10.40744, 57.64911, 11, "u4pruydqqvj"},
  };
  for (const Case& c : cases) EXPECT_EQ(geohash_encode(c.x, c.y, c.length), c.expected) << c.x << "," << c.y;
}

TEST(Geohash, Decode) {
  struct Case {
    std::string text;
    double x;
    double y;
  };
  // "7" is 00111, which narrows both axes to -45 to 0, hence the centre -22.5.
  const Case cases[] = {
      {"", 0, 0},
      {"7", -22.5, -22.5},
      {"s", 22.5, 22.5},
      {"B", geohash_decode("2").x, geohash_decode("2").y},  // not case-folded: 'B' is 66, whose low bits are 2
      {"a", geohash_decode("1").x, geohash_decode("1").y},  // outside the alphabet: 97, low bits 1
  };
  for (const Case& c : cases) {
    const geo::Point p = geohash_decode(c.text);
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }
  const geo::Point cell = geohash_decode("ezs42");
  EXPECT_NEAR(cell.x, -5.603, 0.001);
  EXPECT_NEAR(cell.y, 42.605, 0.001);
}

// A cell's centre never falls on a midpoint used to reach that cell, so encoding it repeats the
// same choices.
TEST(Geohash, TwelveCharactersRoundTrip) {
  for (const std::string text : {"u4pruydqqvjw", "7zzzzzzzzzzz", "0000000000zz", "s0h09nrnzgqv", "pbpbpbpbpbpb"}) {
    const geo::Point p = geohash_decode(text);
    EXPECT_EQ(geohash_encode(p.x, p.y, 12), text);
  }
}

}  // namespace engine_sql_value_ops_geohash_test
}  // namespace tolvane::sql
