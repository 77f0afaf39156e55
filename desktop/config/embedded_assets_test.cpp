/*
 * Checks the Brotli decoder, the key lookup, the request fallbacks and the media types against a
 * small table compressed at run time with the Brotli encoder. Fixture owns the keys and streams,
 * and the EmbeddedAssets it hands out refers to them. The tests build up from decoding a stream to
 * looking up a key and then to answering a request, so a failure in an early one may explain those
 * after it.
 */
#include "desktop/config/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace tolvane::desktop::config {
namespace desktop_config_embedded_assets_test {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Compresses test content so that the expected bytes are known in plain form.
std::vector<std::uint8_t> brotli_encode(std::span<const std::uint8_t> in, int quality = 9) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes written, to which the
  // result is then cut.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// A small file table in the form the build generates: keys, Brotli streams, script hashes.
class Fixture {
 public:
  // The entries are not added in key order (the .js file comes before the .css one), so lookups
  // work only if the constructor sorts its index.
  Fixture() {
    add("/assets/index-AbCd1234.js", "console.log('app')");
    add("/index.html", "<!doctype html><html><body>app</body></html>");
    add("/assets/index-AbCd1234.css", "body{}");
    add("/camera-1.png", "\x89PNG\r\n\x1a\nrest");
    add("/docs/index.html", "<html>docs</html>");
    add("/guide.html", "<html>guide</html>");
    add("/alarm-beeps.mp3", "ID3...");
    add("/src/assets/png/no-image-available.png", "\x89PNG\r\n\x1a\nnone");
    add("/ünï.txt", "unicode name");
    add("/notes", "<!DOCTYPE html><p>no extension</p>");
    // Bypasses add, which would compress the bytes into a valid stream.
    streams_.push_back({'\x0b', 'x', 'y', 'z'});  // not a Brotli stream
    entries_.push_back({"/broken.js", streams_.back()});
    hashes_.push_back({PolicyHashKind::Script, "'sha256-AAAA'"});
    hashes_.push_back({PolicyHashKind::Script, "'sha256-BBBB'"});
  }
  // The result views the fixture's vectors, so the fixture must outlive it.
  EmbeddedAssets assets() const { return EmbeddedAssets(entries_, hashes_); }

 private:
  void add(std::string_view key, std::string_view content) {
    const auto raw = bytes_of(content);
    streams_.push_back(brotli_encode(raw));
    keys_.emplace_back(key);
    // Views the stored copies, not the arguments or the local raw, which are gone after the call.
    entries_.push_back({keys_.back(), streams_.back()});
  }
  // Deques, because push_back leaves their existing elements in place. In a growing vector short
  // strings would move, and the views held by entries_ would dangle.
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> streams_;
  // May reallocate while it is filled, since assets() takes its view after the constructor has
  // finished.
  std::vector<FileEntry> entries_;
  std::vector<PolicyHash> hashes_;
};

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(Brotli, RoundTripsEmptySmallAndLargeInputs) {
  // A fixed seed gives the same noise on every run.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> noise(300000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  // 1048576 equal bytes make a short stream but fill the 4096-byte output buffer 256 times, so the
  // decoder has to ask for more room again and again. The noise loads the input side instead.
  std::vector<std::uint8_t> repetitive(1 << 20, 'a');
  for (const auto& input : {std::vector<std::uint8_t>{}, bytes_of("x"), noise, repetitive}) {
    auto stream = brotli_encode(input);
    auto back = brotli_decode(stream);
    ASSERT_TRUE(back.has_value()) << input.size();
    EXPECT_EQ(*back, input);
  }
  // Incompressible input is stored longer than it is and still decodes.
  auto stream = brotli_encode(noise, 11);
  EXPECT_GT(stream.size(), noise.size());
  EXPECT_EQ(brotli_decode(stream), noise);
}

TEST(Brotli, DamagedStreamsYieldNothing) {
  // 10004 bytes before compression; each damaged form below starts from this one valid stream.
  auto stream = brotli_encode(bytes_of(std::string(10000, 'q') + "tail"));
  auto truncated = stream;
  truncated.resize(stream.size() / 2);
  auto trailing = stream;
  // The stream itself is complete here, but one byte is left over after its end.
  trailing.push_back(0);
  auto flipped = stream;
  flipped[flipped.size() / 2] ^= 0xff;
  EXPECT_FALSE(brotli_decode(truncated).has_value());
  EXPECT_FALSE(brotli_decode(trailing).has_value());
  EXPECT_FALSE(brotli_decode(std::vector<std::uint8_t>{}).has_value());
  auto f = brotli_decode(flipped);
  // A flipped byte need not make the stream invalid, so a decoded result is accepted as long as it
  // differs from the original.
  if (f) {
    EXPECT_NE(*f, bytes_of(std::string(10000, 'q') + "tail"));
  }
}

TEST(EmbeddedAssets, LooksUpExactKeysOnly) {
  Fixture fx;
  auto assets = fx.assets();
  EXPECT_EQ(text_of(*assets.get_file("/index.html")), "<!doctype html><html><body>app</body></html>");
  EXPECT_EQ(text_of(*assets.get_file("/ünï.txt")), "unicode name");
  // Near misses: no leading "/", other case, a trailing "/", a shortened extension. "/broken.js"
  // differs from them: its key is in the table, but its stream does not decode.
  for (std::string_view absent : {"/", "index.html", "/INDEX.HTML", "/index.html/", "", "/index.htm", "/broken.js"}) {
    EXPECT_FALSE(assets.get_file(absent).has_value()) << absent;
  }
  // Ten files from add and the broken one, which is listed although get_file gives nothing for it.
  EXPECT_EQ(assets.list_files().size(), 11u);
  EXPECT_EQ(assets.list_files().front().path, "/assets/index-AbCd1234.js");  // table order, not key order
  EXPECT_EQ(assets.list_files().back().path, "/broken.js");
  auto hashes = assets.policy_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].text, "'sha256-AAAA'");
  // The page key makes no difference, even when no such file exists.
  EXPECT_EQ(assets.policy_hashes("/anything").size(), 2u);
  // A default-constructed table has an empty index, so the search ends at once.
  EXPECT_FALSE(EmbeddedAssets{}.get_file("/index.html").has_value());
}

TEST(AssetKey, NormalisesSegments) {
  struct Case {
    std::string_view path, key;
  };
  // Covers a missing leading "/", doubled separators, "." segments, backslashes, ".." left
  // standing, the empty path and a trailing "/".
  for (const Case& c : {Case{"index.html", "/index.html"}, Case{"assets//a.js", "/assets/a.js"},
                        Case{"./assets/./a.js", "/assets/a.js"}, Case{"assets\\a.js", "/assets/a.js"},
                        Case{"../index.html", "/../index.html"}, Case{"", "/"}, Case{"a/", "/a"}}) {
    EXPECT_EQ(asset_key(c.path), c.key) << c.path;
  }
}

TEST(ServeAsset, PathsFallbacksAndContentTypes) {
  Fixture fx;
  auto assets = fx.assets();
  struct Case {
    std::string_view request;
    std::string_view key;
    std::string_view mime;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
      {"/assets/index-AbCd1234.css", "/assets/index-AbCd1234.css", "text/css"},
      {"/camera-1.png", "/camera-1.png", "image/png"},
      {"/alarm-beeps.mp3", "/alarm-beeps.mp3", "audio/mpeg"},
      {"/src/assets/png/no-image-available.png", "/src/assets/png/no-image-available.png", "image/png"},
      {"/auth", "/index.html", "text/html"},              // a client route falls back to the index page
      {"/watching/camera/7", "/index.html", "text/html"},
      {"/guide", "/guide.html", "text/html"},              // ".html" appended
      {"/docs", "/docs/index.html", "text/html"},          // "/index.html" appended
      {"/docs/", "/docs/index.html", "text/html"},         // one trailing "/" removed
      {"/%C3%BCn%C3%AF.txt", "/ünï.txt", "application/octet-stream"},  // percent-decoded
      {"/assets%2Findex-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
      {"/./assets//index-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
      {"/../index.html", "/index.html", "text/html"},      // ".." finds nothing: the index page
      {"/%ff%fe", "/index.html", "text/html"},             // not UTF-8: replaced, then not found
      {"/INDEX.HTML", "/index.html", "text/html"},         // case matters: falls back
      {"/broken.js", "/index.html", "text/html"},          // a stream that fails is not found
      {"/notes", "/notes", "text/html"},                   // no extension: by content
      {"/%", "/index.html", "text/html"},
  };
  // For a client route such as "/watching/camera/7" the path, "/watching/camera/7.html" and
  // "/watching/camera/7/index.html" all miss before the index page answers. The key checked is
  // that of the file found, not of the request.
  for (const Case& c : cases) {
    auto served = serve_asset(assets, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->mime_type, c.mime) << c.request;
  }
  // The fallback must bring the index page's content along with its key.
  EXPECT_EQ(text_of(serve_asset(assets, "/auth")->bytes), "<!doctype html><html><body>app</body></html>");
  // Without any files even the last candidate misses.
  EXPECT_FALSE(serve_asset(EmbeddedAssets{}, "/").has_value());
}

TEST(MimeType, ByExtensionThenContent) {
  // No bytes are given, so the type has to come from the extension, whose case does not matter.
  EXPECT_EQ(mime_type_of("/a.SVG", {}), "image/svg+xml");
  EXPECT_EQ(mime_type_of("/a.woff2", {}), "font/woff2");
  // The dot in the directory name is not taken for an extension, so the content decides.
  EXPECT_EQ(mime_type_of("/dir.v1/file", bytes_of("<svg xmlns")), "image/svg+xml");
  EXPECT_EQ(mime_type_of("/x", bytes_of("\x89PNG\r\n\x1a\n")), "image/png");
  // Neither the extension nor the empty content tells anything, which leaves the general binary
  // type.
  EXPECT_EQ(mime_type_of("/x.unknown", {}), "application/octet-stream");
}

}  // namespace desktop_config_embedded_assets_test
}  // namespace tolvane::desktop::config
