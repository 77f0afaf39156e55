#include "engine/key/ordered/writer.h"

#include <cstring>

namespace tolvane::key::ordered {

EncodeResult<void> write_text(KeyBytes& out, std::string_view text) {
  if (!text.empty() && std::memchr(text.data(), kTextEnd, text.size()) != nullptr) return encode_failure(nul_text_error());
  // One resize and one copy: an insert from a text's characters copies them one by one.
  const std::size_t at = out.size();
  out.resize(at + text.size() + 1);
  if (!text.empty()) std::memcpy(out.data() + at, text.data(), text.size());
  out[at + text.size()] = kTextEnd;
  return {};
}

void write_byte_string(KeyBytes& out, std::span<const std::uint8_t> bytes) {
  out.reserve(out.size() + 8 + bytes.size());
  write_u64(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_fixed_bytes(KeyBytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace tolvane::key::ordered
