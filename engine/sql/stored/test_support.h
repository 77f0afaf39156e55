// Helpers for the stored codec's tests: byte fixtures written as hex with spaces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/util/encoding.h"

namespace tolvane::sql::stored::testing {

using Bytes8 = std::vector<std::uint8_t>;

// A malformed fixture fails the test that wrote it, and reads as no bytes.
inline Bytes8 hex(std::string_view spaced) {
  std::string compact;
  for (char c : spaced) {
    if (c != ' ') compact.push_back(c);
  }
  auto out = util::hex_decode(compact);
  EXPECT_TRUE(out.has_value()) << spaced;
  return out.value_or(Bytes8{});
}

inline Bytes8 cat(Bytes8 a, const Bytes8& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes8 cat(std::initializer_list<Bytes8> parts) {
  Bytes8 out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tolvane::sql::stored::testing
