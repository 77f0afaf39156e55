/*
 * Compares md5_hex with known digests, so one pass covers the padding, the block function and the
 * hexadecimal text.
 */
#include "engine/util/md5.h"

#include <gtest/gtest.h>

namespace tolvane::util {
namespace engine_util_md5_test {

// The test suite of RFC 1321, plus lengths around the padding boundary (55, 56, 64 bytes).
TEST(Md5, ReferenceDigests) {
  // At 55 bytes the padding fits the same block and at 56 it needs a second; 64 bytes leave no
  // rest, so a block of padding alone follows. The 80 digits take one full block and a rest of 16.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
  };
  // The streamed size tells which case failed.
  for (const auto& [text, hex] : cases) EXPECT_EQ(md5_hex(text), hex) << text.size();
}

}  // namespace engine_util_md5_test
}  // namespace tolvane::util
