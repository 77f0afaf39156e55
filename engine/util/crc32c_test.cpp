// CRC-32C against the published check values, the extend rule and the mask.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/util/crc32c.h"

namespace tolvane::util {
namespace engine_util_crc32c_test {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32c, KnownValues) {
  EXPECT_EQ(crc32c(bytes_of("")), 0u);
  EXPECT_EQ(crc32c(bytes_of("123456789")), 0xe3069283u);
  // 32 zero bytes and 32 0xff bytes (the iSCSI test vectors).
  std::vector<std::uint8_t> zeros(32, 0), ones(32, 0xff), up(32);
  for (int i = 0; i < 32; ++i) up[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(crc32c(zeros), 0x8a9136aau);
  EXPECT_EQ(crc32c(ones), 0x62a8ab43u);
  EXPECT_EQ(crc32c(up), 0x46dd794eu);
}

TEST(Crc32c, ExtendEqualsWhole) {
  std::string_view text = "the quick brown fox jumps over the lazy dog, twice over";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    auto whole = crc32c(bytes_of(text));
    auto parts = crc32c_extend(crc32c(bytes_of(text.substr(0, cut))), bytes_of(text.substr(cut)));
    EXPECT_EQ(whole, parts) << cut;
  }
}

TEST(Crc32c, Mask) {
  EXPECT_EQ(crc32c_mask(0), 0xa282ead8u);
  EXPECT_EQ(crc32c_mask(0x00008000u), 0xa282ead9u);
  EXPECT_EQ(crc32c_mask(1), 0xa282ead8u + 0x00020000u);
}

}  // namespace engine_util_crc32c_test
}  // namespace tolvane::util
