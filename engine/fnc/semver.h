// Semantic versions (Semantic Versioning 2.0.0): reading the text form (three numbers without
// leading zeros that fit 64 bits, an optional pre-release after "-", optional build metadata
// after "+", nothing else), writing it back, and their order: major, minor, patch, then the
// pre-release by precedence (a release above its pre-releases), then the build metadata
// (identifier by identifier: numbers by value, a number below a word, words in ASCII order, a
// shorter list first), so that only versions equal in every part compare equal. Pure; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::fnc {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers
  bool operator==(const SemVer&) const = default;
};

std::optional<SemVer> parse_semver(std::string_view text);
std::string semver_text(const SemVer& version);
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

}  // namespace tolvane::fnc
