/*
 * Finds a web UI file for a request path, decodes its Brotli stream and names its media type.
 * serve_asset percent-decodes the path and builds candidates from it; asset_key turns each into a
 * table key, and EmbeddedAssets::get_file looks the key up and hands the stream to brotli_decode.
 * A missing key and a damaged stream look the same to serve_asset, which then tries the next
 * candidate. The lookup relies on the index sorted in the constructor.
 */
#include "desktop/config/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tolvane::desktop::config {

namespace {

constexpr std::size_t kStaging = 4096;
// Has no leading "/", since asset_key puts one in front of each segment.
constexpr std::string_view kIndexPage = "index.html";

// The -1 lets percent_decode tell a broken escape from the digit 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  // Taken as unsigned because char may be signed: 0xc3 would then be negative and pass the ASCII
  // test below.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  // The smallest code point that needs n bytes; anything below it is an overlong form. The bytes
  // c0 af would give 0x2f, which is under 0x80, and are refused.
  unsigned min = 0;
  unsigned cp = 0;
  if (b < 0x80) return 1;
  if ((b & 0xe0) == 0xc0) { n = 2; cp = b & 0x1f; min = 0x80; }
  else if ((b & 0xf0) == 0xe0) { n = 3; cp = b & 0x0f; min = 0x800; }
  else if ((b & 0xf8) == 0xf0) { n = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  // The text ends inside the sequence.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: c3 bc starts with 0x03 and becomes (0x03 << 6) | 0x3c
    // = 0xfc, "ü".
    cp = (cp << 6) | (c & 0x3f);
  }
  // Refuses overlong forms, values beyond Unicode's last code point and UTF-16 surrogates.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Percent-decodes, then replaces every byte that starts no valid UTF-8 sequence by U+FFFD.
std::string percent_decode(std::string_view in) {
  std::string raw;
  raw.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A "%" without two hex digits after it is kept as plain text, so "/%" stays "/%".
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(in[i]);
  }
  // The UTF-8 check needs a second pass, because the bytes of one character may come from separate
  // escapes, as in "%C3%BC".
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t n = utf8_sequence(raw, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      // Moves on by a single byte, so that a valid sequence right after a bad byte is kept;
      // "%ff%fe" gives two replacement characters.
      ++i;
    } else {
      out.append(raw, i, n);
      i += n;
    }
  }
  return out;
}

std::string_view extension_of(std::string_view key) {
  // A dot before the last "/" belongs to a directory: "/dir.v1/file" has no extension.
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

struct MimeByExtension {
  std::string_view extension;
  std::string_view mime;
};

// Extensions are in lower case, as mime_type_of folds the key's before comparing. The array size
// must equal the number of rows: a spare row would have an empty extension, and keys without one
// would match it and get an empty type.
constexpr std::array<MimeByExtension, 22> kMimeTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
}};

// With fold_case the bytes are lowered but the prefix is not, so the prefix must be given in lower
// case.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix, bool fold_case) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = static_cast<char>(bytes[i]);
    if (fold_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

EmbeddedAssets::EmbeddedAssets(std::span<const FileEntry> entries, std::span<const PolicyHash> common_hashes)
    : entries_(entries), common_hashes_(common_hashes) {
  // Sorts positions instead of the entries, which leaves the table in its own order for
  // list_files. The sort is stable, so of two entries with the same path the earlier one is found.
  by_key_.resize(entries_.size());
  for (std::uint32_t i = 0; i < by_key_.size(); ++i) by_key_[i] = i;
  std::stable_sort(by_key_.begin(), by_key_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return entries_[a].path < entries_[b].path; });
}

const FileEntry* EmbeddedAssets::find(std::string_view key) const {
  const auto it = std::lower_bound(by_key_.begin(), by_key_.end(), key,
                                   [&](std::uint32_t at, std::string_view k) { return entries_[at].path < k; });
  // lower_bound gives the first key not less than the wanted one, which may be a different key or
  // the end.
  if (it == by_key_.end() || entries_[*it].path != key) return nullptr;
  return &entries_[*it];
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get_file(std::string_view key) const {
  const FileEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decode(entry->compressed);
}

std::vector<PolicyHash> EmbeddedAssets::policy_hashes(std::string_view) const {
  return {common_hashes_.begin(), common_hashes_.end()};
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  // Frees the decoder on every way out of the function.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kStaging> in_buf{};
  std::array<std::uint8_t, kStaging> out_buf{};
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf.data();
  for (;;) {
    // Refills only when the decoder has used up the last piece, as unread input would be
    // overwritten. A 10000-byte stream goes in as 4096, 4096 and 1808 bytes.
    if (avail_in == 0 && consumed < stream.size()) {
      const std::size_t n = std::min(kStaging, stream.size() - consumed);
      std::memcpy(in_buf.data(), stream.data() + consumed, n);
      consumed += n;
      avail_in = n;
      next_in = in_buf.data();
    }
    std::size_t avail_out = out_buf.size();
    std::uint8_t* next_out = out_buf.data();
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Stored before the result is looked at, because the call that reports success can also
    // deliver the last bytes.
    out.insert(out.end(), out_buf.data(), next_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream make it no longer one complete stream.
        if (avail_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // An empty stream ends here too, on the first round.
        if (consumed == stream.size() && avail_in == 0) return std::nullopt;  // truncated
        break;
      // The next round offers an empty output buffer and goes on with the input still unread.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Runs one step past the end, so that the last segment is closed like the others. ".." is kept
  // as an ordinary segment: "../index.html" becomes "/../index.html".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      const std::string_view seg = path.substr(start, i - start);
      if (!seg.empty() && seg != ".") {
        key += '/';
        key += seg;
      }
      start = i + 1;
    }
  }
  return key.empty() ? std::string("/") : key;
}

std::optional<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  // Decoded before asset_key splits the path, so "%2F" separates segments just as "/" does.
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = std::string(kIndexPage);
  } else {
    // Expects a path that begins with "/": the first byte is dropped whatever it is.
    path.erase(0, 1);
  }
  // The order decides which file wins: "/docs" tries "/docs", "/docs.html" and "/docs/index.html"
  // before the index page.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", std::string(kIndexPage)};
  for (const std::string& candidate : candidates) {
    std::string key = asset_key(candidate);
    if (auto bytes = assets.get_file(key)) {
      ServedAsset served{std::move(key), std::move(*bytes), {}};
      // Reads from served, since key and bytes have been moved into it.
      served.mime_type = mime_type_of(served.key, served.bytes);
      return served;
    }
  }
  return std::nullopt;
}

std::string mime_type_of(std::string_view key, std::span<const std::uint8_t> bytes) {
  std::string ext(extension_of(key));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& m : kMimeTypes) {
    if (m.extension == ext) return std::string(m.mime);
  }
  // Reached for an unknown extension as well as for none.
  if (starts_with_bytes(bytes, "<!doctype html", true) || starts_with_bytes(bytes, "<html", true)) return "text/html";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n", false)) return "image/png";
  if (starts_with_bytes(bytes, "ID3", false)) return "audio/mpeg";
  if (starts_with_bytes(bytes, "<svg", false)) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace tolvane::desktop::config
