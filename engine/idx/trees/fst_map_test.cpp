// The transducer map's bytes for small maps, its node kinds, what accepting refuses, and the
// builder's order rule.
#include "engine/idx/trees/fst_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/idx/trees/fst_builder.h"
#include "engine/rt/memory_account.h"
#include "engine/util/crc32c.h"
#include "engine/util/encoding.h"
#include "testing/random_index_values.h"

namespace tolvane::idx {
namespace engine_idx_trees_fst_map_test {
// The builder as it was when its registry held whole copies of the nodes: the reference the
// builder's bytes are compared against.
class ReferenceFstBuilder {
 public:
  explicit ReferenceFstBuilder(std::size_t reserve = 10240);
  std::expected<void, err::FstFailure> insert(KeySpan key, std::uint64_t value);
  std::vector<std::uint8_t> finish() &&;
  struct Transition {
    std::uint8_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t target = 0;
    friend bool operator==(const Transition&, const Transition&) = default;
  };
  struct Node {
    bool final = false;
    std::uint64_t final_output = 0;
    std::vector<Transition> transitions;
    friend bool operator==(const Node&, const Node&) = default;
  };

 private:
  struct Open {
    Node node;
    std::optional<Transition> last;
  };
  struct Registered {
    Node node;
    std::uint64_t addr = 0;
  };
  void freeze_from(std::size_t depth);
  std::uint64_t compile(const Node& node);
  void write_node(const Node& node);

  std::vector<std::uint8_t> out_;
  std::vector<Open> open_;
  KeyBytes previous_;
  bool any_ = false;
  std::uint64_t count_ = 0;
  std::optional<std::uint64_t> last_addr_;
  std::unordered_map<std::size_t, std::array<std::optional<Registered>, 2>> registry_;
};


constexpr std::size_t kFstRegistryCells = 10000;

void reference_put(std::vector<std::uint8_t>& out, std::uint64_t n, std::uint8_t size) {
  for (std::uint8_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

std::size_t reference_hash(const ReferenceFstBuilder::Node& node) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  mix(node.final ? 1 : 0);
  mix(node.final_output);
  for (const auto& t : node.transitions) {
    mix(t.input);
    mix(t.output);
    mix(t.target);
  }
  return static_cast<std::size_t>(h % kFstRegistryCells);
}

ReferenceFstBuilder::ReferenceFstBuilder(std::size_t reserve) {
  out_.reserve(std::max(reserve, kFstEmptySize));
  reference_put(out_, 3, 8);  // version
  reference_put(out_, 0, 8);  // map type
  open_.push_back({});
}

std::expected<void, err::FstFailure> ReferenceFstBuilder::insert(KeySpan key, std::uint64_t value) {
  if (any_ && !std::lexicographical_compare(previous_.begin(), previous_.end(), key.begin(), key.end()))
    return std::unexpected(err::FstFailure::fst("fst keys must be added in strictly ascending order"));
  ++count_;
  any_ = true;
  if (key.empty()) {
    // Only ever the first key.
    open_[0].node.final = true;
    open_[0].node.final_output = value;
    previous_.clear();
    return {};
  }
  std::size_t prefix = 0;
  while (prefix < previous_.size() && prefix < key.size() && previous_[prefix] == key[prefix]) ++prefix;
  freeze_from(prefix);

  // Push outputs: each shared transition keeps what it can of the value; its excess moves one
  // node further down.
  for (std::size_t i = 0; i < prefix; ++i) {
    Transition& t = *open_[i].last;
    std::uint64_t kept = std::min(t.output, value);
    std::uint64_t excess = t.output - kept;
    value -= kept;
    t.output = kept;
    if (excess != 0) {
      Open& below = open_[i + 1];
      if (below.node.final) below.node.final_output += excess;
      for (auto& bt : below.node.transitions) bt.output += excess;
      if (below.last) below.last->output += excess;
    }
  }
  // The new suffix.
  if (prefix < key.size()) {
    open_.back().last = Transition{key[prefix], value, 0};
    for (std::size_t i = prefix + 1; i < key.size(); ++i) open_.push_back({Node{}, Transition{key[i], 0, 0}});
    Open end;
    end.node.final = true;
    open_.push_back(std::move(end));
  }
  previous_.assign(key.begin(), key.end());
  return {};
}

void ReferenceFstBuilder::freeze_from(std::size_t depth) {
  std::optional<std::uint64_t> addr;
  while (depth + 1 < open_.size()) {
    Open node = std::move(open_.back());
    open_.pop_back();
    if (addr && node.last) {
      node.last->target = *addr;
      node.node.transitions.push_back(*node.last);
      node.last.reset();
    }
    addr = compile(node.node);
  }
  if (addr && open_.back().last) {
    open_.back().last->target = *addr;
    open_.back().node.transitions.push_back(*open_.back().last);
    open_.back().last.reset();
  }
}

std::uint64_t ReferenceFstBuilder::compile(const Node& node) {
  if (node.final && node.transitions.empty() && node.final_output == 0) return 0;
  auto& cell = registry_[reference_hash(node)];
  if (cell[0] && cell[0]->node == node) return cell[0]->addr;
  if (cell[1] && cell[1]->node == node) {
    std::swap(cell[0], cell[1]);
    return cell[0]->addr;
  }
  write_node(node);
  std::uint64_t addr = out_.size() - 1;
  cell[1] = std::move(cell[0]);
  cell[0] = Registered{node, addr};
  last_addr_ = addr;
  return addr;
}

void ReferenceFstBuilder::write_node(const Node& node) {
  const std::uint64_t start = out_.size();
  auto delta = [&](std::uint64_t target) { return target == 0 ? 0 : start - target; };
  const std::size_t n = node.transitions.size();
  if (!node.final && n == 1) {
    const Transition& t = node.transitions[0];
    const std::uint8_t code = fst_input_code(t.input);
    if (t.output == 0 && last_addr_ && t.target == *last_addr_) {
      if (code == 0) out_.push_back(t.input);
      out_.push_back(static_cast<std::uint8_t>(0xc0 | code));
      return;
    }
    const std::uint8_t osize = t.output == 0 ? 0 : fst_pack_size(t.output);
    const std::uint8_t dsize = fst_pack_size(delta(t.target));
    reference_put(out_, t.output, osize);
    reference_put(out_, delta(t.target), dsize);
    out_.push_back(static_cast<std::uint8_t>(dsize << 4 | osize));
    if (code == 0) out_.push_back(t.input);
    out_.push_back(static_cast<std::uint8_t>(0x80 | code));
    return;
  }
  bool any_output = node.final && node.final_output != 0;
  std::uint8_t osize = node.final ? fst_pack_size(node.final_output) : 1;
  std::uint8_t dsize = 0;
  for (const auto& t : node.transitions) {
    any_output = any_output || t.output != 0;
    osize = std::max(osize, fst_pack_size(t.output));
    dsize = std::max(dsize, fst_pack_size(delta(t.target)));
  }
  if (!any_output) osize = 0;
  if (node.final && osize > 0) reference_put(out_, node.final_output, osize);
  if (osize > 0)
    for (std::size_t i = n; i-- > 0;) reference_put(out_, node.transitions[i].output, osize);
  for (std::size_t i = n; i-- > 0;) reference_put(out_, delta(node.transitions[i].target), dsize);
  for (std::size_t i = n; i-- > 0;) out_.push_back(node.transitions[i].input);
  if (n > 32) {
    std::array<std::uint8_t, 256> index;
    index.fill(255);
    for (std::size_t i = 0; i < n; ++i) index[node.transitions[i].input] = static_cast<std::uint8_t>(i);
    out_.insert(out_.end(), index.begin(), index.end());
  }
  out_.push_back(static_cast<std::uint8_t>(dsize << 4 | osize));
  const bool inline_count = n >= 1 && n <= 63;
  if (!inline_count) out_.push_back(static_cast<std::uint8_t>(n == 256 ? 1 : n));
  out_.push_back(static_cast<std::uint8_t>((node.final ? 0x40 : 0) | (inline_count ? n : 0)));
}

std::vector<std::uint8_t> ReferenceFstBuilder::finish() && {
  freeze_from(0);
  const std::uint64_t root = compile(open_[0].node);
  reference_put(out_, count_, 8);
  reference_put(out_, root, 8);
  reference_put(out_, util::crc32c_mask(util::crc32c(out_)), 4);
  return std::move(out_);
}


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


TEST(FstBuilderProperty, WritesTheBytesOfTheBuilderThatCopiedItsNodes) {
  for (const std::uint64_t seed : test::index_property_seeds(0xf57b0001, 40)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    std::mt19937_64 rng(seed);
    const auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    // Small alphabets share prefixes and suffixes and make keys that are prefixes of others; many
    // keys fill the registry's cells past their two places; a long key makes a long open path.
    const std::uint64_t alphabet = std::array<std::uint64_t, 4>{2, 3, 26, 256}[below(4)];
    const std::uint64_t keys = std::array<std::uint64_t, 4>{1, 20, 400, 4000}[below(4)];
    const std::uint64_t longest = keys <= 20 ? std::array<std::uint64_t, 3>{6, 24, 3000}[below(3)] : 6 + below(20);
    std::map<std::string, std::uint64_t> entries;
    for (std::uint64_t i = 0; i < keys; ++i) {
      std::string key(below(longest + 1), '\0');
      for (char& c : key) c = static_cast<char>(alphabet == 26 ? 'a' + below(26) : below(alphabet));
      const std::uint64_t value = std::array<std::uint64_t, 4>{0, below(10), below(1u << 20), rng()}[below(4)];
      entries[key] = value;
    }
    FstBuilder built;
    ReferenceFstBuilder reference;
    for (const auto& [key, value] : entries) {
      ASSERT_TRUE(built.insert(k(key), value).has_value());
      ASSERT_TRUE(reference.insert(k(key), value).has_value());
    }
    const std::vector<std::uint8_t> bytes = std::move(built).finish();
    ASSERT_EQ(bytes, std::move(reference).finish()) << entries.size() << " keys";
    auto map = FstMap::accept(bytes);
    ASSERT_TRUE(map.has_value());
    for (const auto& [key, value] : entries) ASSERT_EQ(map->get(k(key)), value);
  }
}

// The builder's working memory: a few words per byte of its open path, not a node's copy.
TEST(FstBuilder, HoldsAFewWordsPerByteOfALongKey) {
  const std::string key(20000, 'q');
  std::int64_t held = 0;
  {
    rt::MemoryAccount account(std::uint64_t{1} << 40);
    FstBuilder b(0);
    ASSERT_TRUE(b.insert(k(key), 7).has_value());
    const std::vector<std::uint8_t> bytes = std::move(b).finish();
    held = account.peak();
    EXPECT_EQ(FstMap::accept(bytes)->get(k(key)), 7u);
  }
  EXPECT_LT(held, 64 * 20000) << held;
}

}  // namespace engine_idx_trees_fst_map_test
}  // namespace tolvane::idx
