// Helpers for the key codec's tests: hex with spaces and "|" allowed as separators.
#pragma once

#include <string>
#include <string_view>

#include "engine/key/ordered/errors.h"
#include "engine/util/encoding.h"

namespace tolvane::key::ordered::testing {

inline KeyBytes hex(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '|') digits.push_back(c);
  auto bytes = util::hex_decode(digits);
  return bytes ? *bytes : KeyBytes{0xDE, 0xAD};  // a malformed fixture fails its comparison
}

inline KeyBytes text_bytes(std::string_view text) { return KeyBytes(text.begin(), text.end()); }

inline std::string to_hex(const KeyBytes& bytes) { return util::hex_encode(bytes); }

inline KeyBytes cat(KeyBytes a, const KeyBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tolvane::key::ordered::testing
