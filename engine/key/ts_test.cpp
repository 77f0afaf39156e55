/*
 * Checks the bytes of timestamp keys against hand-written ones, their sort order as plain byte
 * vectors, and the refusal of names that hold a zero byte.
 */
#include "engine/key/ts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane::key {
namespace engine_key_ts_test {

using Bytes = std::vector<std::uint8_t>;

// "/*app\0*main\0"
const Bytes kAppMain = {0x2F, 0x2A, 0x61, 0x70, 0x70, 0x00, 0x2A, 0x6D, 0x61, 0x69, 0x6E, 0x00};

Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TsKey, LayoutIsDatabaseHeadMarkerAndBigEndianSeconds) {
  EXPECT_EQ(database_timestamp_key_prefix("app", "main").value(), join(kAppMain, {0x21, 0x74, 0x73}));
  EXPECT_EQ((Ts{"app", "main", 5}.encode().value()),
            join(kAppMain, {0x21, 0x74, 0x73, 0, 0, 0, 0, 0, 0, 0, 0x05}));
  EXPECT_EQ((Ts{"app", "main", 0x0102030405060708}.encode().value()),
            join(kAppMain, {0x21, 0x74, 0x73, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TsKey, KeysSortByTimeWithinTheirDatabaseOnly) {
  const Bytes t1 = Ts{"ns", "a", 1}.encode().value();
  // 256 ends in the bytes 01 00 and 1 in 00 01, so big-endian order puts t1 first; with the low
  // byte first the two would sort the other way round.
  const Bytes t256 = Ts{"ns", "a", 256}.encode().value();
  const Bytes other = Ts{"ns", "ab", 0}.encode().value();
  const Bytes prefix = database_timestamp_key_prefix("ns", "a").value();
  EXPECT_LT(prefix, t1);
  EXPECT_LT(t1, t256);
  EXPECT_LT(t256, other);  // "a\0" sorts below "ab"
  EXPECT_FALSE(std::equal(prefix.begin(), prefix.end(), other.begin()));
}

TEST(TsKey, ANameWithANulByteIsRefused) {
  // The length is given because a string_view made from the bare literal would stop at the zero
  // byte and hold just "n", a valid name.
  const auto e = Ts{std::string_view("n\0s", 3), "db", 1}.encode();
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind(), EngineErrorKind::Encode);
  EXPECT_EQ(e.error().to_string(), "Key encoding error: a name in a key contains a NUL byte");
  EXPECT_FALSE(database_timestamp_key_prefix("ns", std::string_view("d\0", 2)).has_value());
}

}  // namespace engine_key_ts_test
}  // namespace tolvane::key
