/*
 * Renders a version as dotted text and as a struct-like debug form; an empty pre or build text
 * drops its part along with its separator.
 */
#include "client/semantic_version.h"

#include <fmt/format.h>

#include "engine/util/debug_text.h"

namespace tolvane::client {

std::string BuildMetadata::debug() const { return "BuildMetadata(" + util::quoted(text) + ")"; }

std::string SemanticVersion::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.text.empty()) out += "+" + build.text;
  return out;
}

// Doubled braces are fmt's escape for one literal brace; the closing one is appended outside fmt,
// so it is written once.
std::string SemanticVersion::debug() const {
  std::string out = fmt::format("Version {{ major: {}, minor: {}, patch: {}", major, minor, patch);
  if (!pre.empty()) out += ", pre: Prerelease(" + util::quoted(pre) + ")";
  if (!build.text.empty()) out += ", build: " + build.debug();
  out += " }";
  return out;
}

}  // namespace tolvane::client
