// The table generated from this build's web UI: every file decodes, the entry page and the
// placeholder picture are there, and each script's hash source is the digest of its bytes.
#include "desktop/shell/web_files.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>

namespace tolvane::desktop::shell {
namespace desktop_shell_web_files_test {

// Recomputes script hashes with OpenSSL from the decoded bytes, so the first test can compare them
// with the policy hashes the table lists for the entry page. The second test checks fixed paths
// and how a page route is served. Each test gets its own table, so they can run in either order.
std::string hash_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  unsigned char b64[64] = {};
  // The 32-byte digest encodes to 44 characters plus a terminating NUL, which fits the 64-byte
  // buffer; the returned count leaves out the NUL.
  const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) + "'";
}

TEST(WebFiles, EveryFileDecodesAndScriptsCarryTheirHashes) {
  const config::EmbeddedAssets assets = embedded_web_files();
  // With an empty table the loops would check nothing and two empty lists would compare equal.
  ASSERT_FALSE(assets.list_files().empty());
  std::vector<std::string> expected_hashes;
  for (const config::FileEntry& entry : assets.list_files()) {
    ASSERT_TRUE(entry.path.starts_with("/")) << entry.path;
    auto bytes = assets.get_file(entry.path);
    ASSERT_TRUE(bytes.has_value()) << entry.path;
    if (entry.path.ends_with(".js")) expected_hashes.push_back(hash_source(*bytes));
  }
  std::vector<std::string> hashes;
  for (const config::PolicyHash& h : assets.policy_hashes("/index.html")) {
    EXPECT_EQ(h.kind, config::PolicyHashKind::Script);
    // 8 characters of opening quote and "sha256-", 44 of base64 and the closing quote make 53.
    EXPECT_EQ(h.text.size(), 53u);
    hashes.emplace_back(h.text);
  }
  // Vector equality also checks order and count, so the hashes must follow the order of
  // list_files().
  EXPECT_EQ(hashes, expected_hashes);
}

TEST(WebFiles, EntryPagePlaceholderAndFallback) {
  const config::EmbeddedAssets assets = embedded_web_files();
  auto index = assets.get_file("/index.html");
  ASSERT_TRUE(index.has_value());
  const std::string page(index->begin(), index->end());
  EXPECT_NE(page.find("<title>tolvane</title>"), std::string::npos);
  EXPECT_NE(page.find("type=\"module\""), std::string::npos);
  EXPECT_TRUE(assets.get_file("/src/assets/png/no-image-available.png").has_value());
  EXPECT_TRUE(assets.get_file("/alarm-beeps.mp3").has_value());
  auto served = config::serve_asset(assets, "/auth");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->mime_type, "text/html");
  // Lookup by key is exact: the fallback to the entry page comes from serve_asset, not get_file.
  EXPECT_FALSE(assets.get_file("/").has_value());
}

}  // namespace desktop_shell_web_files_test
}  // namespace tolvane::desktop::shell
