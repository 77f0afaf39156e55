#include "engine/key/ts.h"

namespace tolvane::key {

namespace {

constexpr std::uint8_t kTerminator = 0x00;
constexpr std::string_view kRoot = "/";
constexpr std::string_view kLevel = "*";      // before a namespace or database name
constexpr std::string_view kTsMarker = "!ts";
constexpr int kTsBytes = 8;

void append(std::vector<std::uint8_t>& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Result<void> append_name(std::vector<std::uint8_t>& out, std::string_view name) {
  if (name.find('\0') != std::string_view::npos)
    return fail(err::Encode{err::KeyEncodeError::message("a name in a key contains a NUL byte")});
  append(out, name);
  out.push_back(kTerminator);
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> database_timestamp_key_prefix(std::string_view ns, std::string_view db) {
  std::vector<std::uint8_t> out;
  out.reserve(kRoot.size() + 2 * kLevel.size() + ns.size() + db.size() + 2 + kTsMarker.size() + kTsBytes);
  append(out, kRoot);
  append(out, kLevel);
  TRY(append_name(out, ns));
  append(out, kLevel);
  TRY(append_name(out, db));
  append(out, kTsMarker);
  return out;
}

Result<std::vector<std::uint8_t>> Ts::encode() const {
  std::vector<std::uint8_t> out = TRY(database_timestamp_key_prefix(ns, db));
  for (int shift = 8 * (kTsBytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(ts >> shift));
  return out;
}

}  // namespace tolvane::key
