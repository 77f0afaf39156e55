// A semantic version (major.minor.patch, optional pre-release and build metadata) and a build
// metadata identifier, as the client's version errors carry and show them. Plain values.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::client {

struct BuildMetadata {
  std::string text;  // dot-separated identifiers, as parsed ("20230701.7f3e9a1c")

  std::string to_string() const { return text; }
  std::string debug() const;  // BuildMetadata("20230701.7f3e9a1c")
  friend bool operator==(const BuildMetadata&, const BuildMetadata&) = default;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;  // empty: no pre-release part
  BuildMetadata build;

  // "2.0.0", "1.2.3-beta.1+20230701"
  std::string to_string() const;
  // Version { major: 2, minor: 0, patch: 0 }, with pre and build when present
  std::string debug() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

}  // namespace tolvane::client
