// The transducer map's bytes for small maps, its node kinds, what accepting refuses, and the
// builder's order rule.
#include "engine/idx/trees/fst_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/idx/trees/fst_builder.h"
#include "engine/util/crc32c.h"
#include "engine/util/encoding.h"

namespace tolvane::idx {
namespace engine_idx_trees_fst_map_test {

KeySpan k(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::vector<std::uint8_t> build(const std::vector<std::pair<std::string, std::uint64_t>>& entries) {
  FstBuilder b;
  for (const auto& [key, value] : entries) EXPECT_TRUE(b.insert(k(key), value).has_value()) << key;
  return std::move(b).finish();
}

std::string u64(std::uint64_t n) {
  std::vector<std::uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return util::hex_encode(b);
}

// The bytes before the checksum in hex, and the checksum checked against them.
std::string body_hex(const std::vector<std::uint8_t>& map) {
  std::span<const std::uint8_t> body(map.data(), map.size() - 4);
  std::uint32_t stored = std::uint32_t(map[map.size() - 4]) | std::uint32_t(map[map.size() - 3]) << 8 |
                         std::uint32_t(map[map.size() - 2]) << 16 | std::uint32_t(map[map.size() - 1]) << 24;
  EXPECT_EQ(stored, util::crc32c_mask(util::crc32c(body)));
  return util::hex_encode(body);
}

const std::string kHeader = u64(3) + u64(0);

TEST(FstMap, BytesOfSmallMaps) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    std::string nodes;
    std::uint64_t root;
  };
  const std::vector<Case> cases = {
      // A non-final root without transitions: pack-sizes 0, count byte 0, state 0.
      {"no keys", {}, "000000", 18},
      // The empty key with 0 is the empty final node, which takes no bytes.
      {"empty key", {{"", 0}}, "", 0},
      // A final root with an output: final output, pack-sizes 01, count 0, state 40.
      {"empty key with value", {{"", 5}}, "05010040", 19},
      // Outputs of b then a, deltas (both to the empty final node), inputs, pack-sizes, state.
      {"a b", {{"a", 1}, {"b", 2}}, "0201" "0000" "6261" "11" "02", 23},
      // a carries 5 (one transition with output: kind 10, code 5 for a); b and c get 0 and 2.
      {"ab ac", {{"ab", 5}, {"ac", 7}}, "0200" "0000" "6362" "11" "02" "05" "01" "11" "85", 27},
      // x goes to the node written just before: kind 11 with code 42; y has code 29.
      {"xy", {{"xy", 0}}, "00" "10" "9d" "ea", 19},
      // The byte 00 has no code, so it is stored before the state byte.
      {"zero byte", {{std::string("\0\0", 2), 0}}, "00" "10" "00" "80" "00" "c0", 21},
  };
  for (const Case& c : cases) {
    auto map = build(c.entries);
    EXPECT_EQ(body_hex(map), kHeader + c.nodes + u64(c.entries.size()) + u64(c.root)) << c.name;
    EXPECT_EQ(map.size(), 16 + c.nodes.size() / 2 + 20) << c.name;
    auto accepted = FstMap::accept(map);
    ASSERT_TRUE(accepted.has_value()) << c.name << ": " << accepted.error().text;
    EXPECT_EQ(accepted->root(), c.root);
    EXPECT_EQ(accepted->len(), c.entries.size());
    for (const auto& [key, value] : c.entries) EXPECT_EQ(accepted->get(k(key)), value) << c.name;
  }
  EXPECT_EQ(build({}).size(), 39u);
  EXPECT_EQ(build({{"", 0}}).size(), 36u);
}

TEST(FstMap, EmptyKeyMapAnswersOnlyTheEmptyKey) {
  auto map = FstMap::accept(build({{"", 0}}));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->get(k("")), 0u);
  EXPECT_EQ(map->get(k("a")), std::nullopt);
  EXPECT_EQ(map->get(k(std::string(1, '\0'))), std::nullopt);
}

TEST(FstMap, CodesOfCommonInputs) {
  EXPECT_EQ(fst_input_code('t'), 1);
  EXPECT_EQ(fst_input_code('A'), 45);
  EXPECT_EQ(fst_input_code('G'), 63);
  EXPECT_EQ(fst_input_code(0x00), 0);
  EXPECT_EQ(fst_input_code(0xff), 0);
  for (int c = 1; c <= 63; ++c) EXPECT_EQ(fst_input_code(fst_code_input(static_cast<std::uint8_t>(c))), c);
  EXPECT_EQ(fst_pack_size(0), 1);
  EXPECT_EQ(fst_pack_size(255), 1);
  EXPECT_EQ(fst_pack_size(256), 2);
  EXPECT_EQ(fst_pack_size(~0ull), 8);
}

// Wide nodes: the count byte (1 for 256, the count itself from 64 on) and the 256-byte index
// above 32 transitions.
TEST(FstMap, WideNodes) {
  for (int n : {32, 33, 63, 64, 200, 256}) {
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    for (int i = 0; i < n; ++i) entries.push_back({std::string(1, static_cast<char>(i)), static_cast<std::uint64_t>(i) * 100});
    auto bytes = build(entries);
    auto map = FstMap::accept(bytes);
    ASSERT_TRUE(map.has_value()) << n;
    const std::size_t root = map->root();
    const std::uint8_t state = bytes[root];
    if (n <= 63) {
      EXPECT_EQ(state, n) << n;
    } else {
      EXPECT_EQ(state, 0) << n;
      EXPECT_EQ(bytes[root - 1], n == 256 ? 1 : n) << n;
    }
    const std::size_t pack_at = root - (n <= 63 ? 1 : 2);
    EXPECT_EQ(bytes[pack_at], 0x12) << n;  // deltas of 1 byte, outputs of 2
    // Below the pack-sizes byte: the index, then per transition an input, a delta and an output;
    // the root is the only node written, so it starts right after the header.
    const std::size_t index = n > 32 ? 256 : 0;
    EXPECT_EQ(pack_at - index - static_cast<std::size_t>(n) * (1 + 1 + 2), 16u) << n;
    if (n > 32) {
      for (int b = 0; b < 256; ++b)
        EXPECT_EQ(bytes[pack_at - 256 + b], b < n ? b : 255) << n << " " << b;
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(map->get(k(std::string(1, static_cast<char>(i)))), i * 100u);
    if (n < 256) {
      EXPECT_EQ(map->get(k(std::string(1, static_cast<char>(n)))), std::nullopt);
    }
    std::size_t seen = 0;
    map->for_each([&](KeySpan key, std::uint64_t value) {
      EXPECT_EQ(key.size(), 1u);
      EXPECT_EQ(key[0], seen);
      EXPECT_EQ(value, seen * 100);
      ++seen;
      return true;
    });
    EXPECT_EQ(seen, static_cast<std::size_t>(n));
  }
}

TEST(FstMap, SharesEqualSuffixes) {
  // Every key ends in the same long tail, so the tail is written once.
  std::vector<std::pair<std::string, std::uint64_t>> entries;
  for (char c = 'a'; c <= 'z'; ++c) entries.push_back({std::string(1, c) + "-the-same-long-tail", 0});
  EXPECT_LT(build(entries).size(), 200u);
}

TEST(FstMap, AcceptRefuses) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    FstMap::Refusal kind;
  };
  auto with_version = [](std::uint64_t v) {
    auto b = build({{"a", 1}});
    b[0] = static_cast<std::uint8_t>(v);
    return b;
  };
  auto empty_root_longer = [] {
    auto b = build({});  // 39 bytes
    std::fill(b.end() - 12, b.end() - 4, 0);  // root 0
    return b;
  };
  auto upward_target = [] {
    auto b = build({{"a", 1}, {"b", 2}});  // root at 23: deltas at 18 and 19
    b[18] = 0xf0;                          // a delta past the start of the map
    return b;
  };
  auto root_outside = [] {
    auto b = build({{"a", 1}});
    b[b.size() - 12] = 0xee;  // root address past the nodes
    return b;
  };
  auto root_in_header = [] {
    auto b = build({{"a", 1}});
    b[b.size() - 12] = 5;
    return b;
  };
  const std::vector<Case> cases = {
      {"35 bytes", std::vector<std::uint8_t>(35, 0), FstMap::Refusal::Format},
      {"nothing", {}, FstMap::Refusal::Format},
      {"version 0", with_version(0), FstMap::Refusal::Version},
      {"version 4", with_version(4), FstMap::Refusal::Version},
      {"empty root, not 36 bytes", empty_root_longer(), FstMap::Refusal::Format},
      {"target above its node", upward_target(), FstMap::Refusal::Corrupt},
      {"root outside the nodes", root_outside(), FstMap::Refusal::Corrupt},
      {"root inside the header", root_in_header(), FstMap::Refusal::Corrupt},
  };
  for (const Case& c : cases) {
    auto map = FstMap::accept(c.bytes);
    ASSERT_FALSE(map.has_value()) << c.name;
    EXPECT_EQ(map.error().kind, c.kind) << c.name << ": " << map.error().text;
  }
  // Versions 1 and 2 are read (no checksum in their footer).
  auto v2 = build({{"a", 1}, {"b", 2}});
  v2[0] = 2;
  v2.resize(v2.size() - 4);
  v2.insert(v2.begin() + 16, {0, 0, 0, 0});  // keep 36 bytes or more: pad before the nodes
  // The padding moved the nodes: the root moves with them.
  v2[v2.size() - 8] += 4;
  auto read = FstMap::accept(v2);
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(read->get(k("b")), 2u);
  EXPECT_EQ(read->checksum(), std::nullopt);
}

TEST(FstBuilder, RefusesKeysOutOfOrder) {
  FstBuilder b;
  ASSERT_TRUE(b.insert(k("b"), 1).has_value());
  EXPECT_FALSE(b.insert(k("b"), 2).has_value());
  EXPECT_FALSE(b.insert(k("a"), 2).has_value());
  EXPECT_TRUE(b.insert(k("ba"), 2).has_value());
  FstBuilder e;
  ASSERT_TRUE(e.insert(k(""), 1).has_value());
  EXPECT_FALSE(e.insert(k(""), 1).has_value());
}

}  // namespace engine_idx_trees_fst_map_test
}  // namespace tolvane::idx
