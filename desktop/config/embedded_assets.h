// The web UI's files carried inside the executable: one Brotli stream per file, looked up by key
// ("/" + path below the UI's build directory, exact bytes, case-sensitive), plus the script hash
// sources of a content-security policy. Read-only after construction; every operation may run on
// any thread at the same time (get_file decodes into a fresh buffer each call, nothing is cached).
// The table refers to constant data that must outlive it (the generated table is static).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::desktop::config {

enum class PolicyHashKind : std::uint8_t { Script, Style };

// One hash source, quotes included: "'sha256-<base64>'".
struct PolicyHash {
  PolicyHashKind kind = PolicyHashKind::Script;
  std::string_view text;
};

struct FileEntry {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  EmbeddedAssets(std::span<const FileEntry> entries, std::span<const PolicyHash> common_hashes);

  void prepare() const {}
  // The decoded bytes of the file under `key`; nothing when the key is absent or its stream does
  // not decode.
  std::optional<std::vector<std::uint8_t>> get_file(std::string_view key) const;
  // Every entry in table order, with its bytes as stored.
  std::span<const FileEntry> list_files() const { return entries_; }
  // The hashes for a page: the common ones (no page has hashes of its own).
  std::vector<PolicyHash> policy_hashes(std::string_view page_key) const;

  const FileEntry* find(std::string_view key) const;

 private:
  std::span<const FileEntry> entries_;
  std::vector<std::uint32_t> by_key_;  // entry positions in key byte order
  std::span<const PolicyHash> common_hashes_;
};

// Decodes one complete Brotli stream through fixed 4096-byte staging buffers.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

// A request answered from the table: the key of the file found, its bytes and its media type.
struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

// The key of a path: split at "/" and "\", drop empty and "." segments, join behind a "/".
std::string asset_key(std::string_view path);

// Answers the path of a request (percent-encoded, as it stands in the URL): the path itself, then
// with ".html", then with "/index.html", and last the index page. Nothing when all four miss.
std::optional<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view request_path);

// The media type of a file by its key's extension, and by its first bytes when the extension says
// nothing.
std::string mime_type_of(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace tolvane::desktop::config
