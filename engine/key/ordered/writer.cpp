#include "engine/key/ordered/writer.h"

namespace tolvane::key::ordered {

EncodeResult<void> write_text(KeyBytes& out, std::string_view text) {
  if (!text.empty() && std::memchr(text.data(), kTextEnd, text.size()) != nullptr) return encode_failure(nul_text_error());
  out.reserve(out.size() + text.size() + 1);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(kTextEnd);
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
