#include "engine/util/sip_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvane::util {
namespace engine_util_sip_hash_test {

TEST(SipHash, DependsOnKeyAndEveryByte) {
  const std::string text = "a name of some length, longer than eight bytes";
  const auto h = sip_hash13(1, 2, text);
  EXPECT_EQ(sip_hash13(1, 2, text), h);  // deterministic
  EXPECT_NE(sip_hash13(2, 2, text), h);
  EXPECT_NE(sip_hash13(1, 3, text), h);
  std::set<std::uint64_t> seen{h};
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    changed[i] ^= 1;
    EXPECT_TRUE(seen.insert(sip_hash13(1, 2, changed)).second) << i;
  }
}

TEST(SipHash, LengthIsPartOfTheHash) {
  // Trailing zero bytes change the hash (the length goes into the last block).
  std::set<std::uint64_t> seen;
  for (std::size_t n = 0; n <= 17; ++n) EXPECT_TRUE(seen.insert(sip_hash13(0, 0, std::string(n, '\0'))).second) << n;
}

}  // namespace engine_util_sip_hash_test
}  // namespace tolvane::util
