#include "engine/idx/trees/fst_map.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

namespace tolvane::idx {

namespace {

constexpr std::array<std::uint8_t, 63> kFstCommonInputs = {
    0x74, 0x65, 0x2f, 0x6f, 0x61, 0x73, 0x72, 0x69, 0x70, 0x63, 0x6e, 0x77, 0x2e, 0x68, 0x6c, 0x6d,
    0x2d, 0x64, 0x75, 0x30, 0x31, 0x32, 0x67, 0x3d, 0x3a, 0x62, 0x66, 0x33, 0x79, 0x35, 0x26, 0x5f,
    0x34, 0x76, 0x39, 0x36, 0x37, 0x38, 0x6b, 0x25, 0x3f, 0x78, 0x43, 0x44, 0x41, 0x53, 0x46, 0x49,
    0x42, 0x45, 0x6a, 0x50, 0x54, 0x7a, 0x52, 0x4e, 0x4d, 0x2b, 0x4c, 0x4f, 0x71, 0x48, 0x47};

constexpr std::array<std::uint8_t, 256> fst_code_table() {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 0; i < kFstCommonInputs.size(); ++i) t[kFstCommonInputs[i]] = static_cast<std::uint8_t>(i + 1);
  return t;
}
constexpr auto kFstCodes = fst_code_table();

struct FstTransition {
  std::uint8_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t target = 0;
};

// One node read from the bytes. Positions are checked when it is read; its transitions then
// read only inside it.
struct FstMapNode {
  enum class Shape : std::uint8_t { Empty, OneNext, One, Many };
  Shape shape = Shape::Empty;
  bool final = false;
  std::uint64_t final_output = 0;
  std::size_t start = 0;
  std::size_t count = 0;
  FstTransition one;  // OneNext, One
  // Many: the position of the highest byte of transition 0's input, delta and output.
  std::size_t inputs_top = 0, deltas_top = 0, outputs_top = 0;
  std::uint8_t delta_size = 0, output_size = 0;
  std::optional<std::size_t> index_at;
};

std::uint64_t fst_unpack(const std::vector<std::uint8_t>& b, std::size_t at, std::uint8_t size) {
  std::uint64_t n = 0;
  for (std::uint8_t i = 0; i < size; ++i) n |= std::uint64_t(b[at + i]) << (8 * i);
  return n;
}

class FstNodeReader {
 public:
  FstNodeReader(const std::vector<std::uint8_t>& bytes, std::size_t nodes_end, std::uint64_t version)
      : b_(bytes), end_(nodes_end), version_(version) {}

  // The node at `addr`, or nothing when it does not fit the bytes or a target does not lie below it.
  std::optional<FstMapNode> read(std::uint64_t addr) const {
    FstMapNode n;
    if (addr == 0) {
      n.final = true;
      return n;
    }
    if (addr < kFstHeaderSize || addr >= end_) return std::nullopt;
    // p counts the bytes still below the next field, from the header's end.
    std::int64_t p = static_cast<std::int64_t>(addr) - 1;
    const std::int64_t floor = kFstHeaderSize;
    const std::uint8_t state = b_[addr];
    auto take = [&](std::int64_t width) -> std::optional<std::size_t> {
      if (width < 0 || p - width + 1 < floor) return std::nullopt;
      p -= width;
      return static_cast<std::size_t>(p + 1);
    };
    switch (state >> 6) {
      case 3: {
        n.shape = FstMapNode::Shape::OneNext;
        n.count = 1;
        std::uint8_t code = state & 0x3f;
        if (code == 0) {
          auto at = take(1);
          if (!at) return std::nullopt;
          n.one.input = b_[*at];
        } else {
          n.one.input = fst_code_input(code);
        }
        n.start = static_cast<std::size_t>(p + 1);
        if (n.start <= kFstHeaderSize) return std::nullopt;  // no node before it
        n.one.target = n.start - 1;
        return n;
      }
      case 2: {
        n.shape = FstMapNode::Shape::One;
        n.count = 1;
        std::uint8_t code = state & 0x3f;
        if (code == 0) {
          auto at = take(1);
          if (!at) return std::nullopt;
          n.one.input = b_[*at];
        } else {
          n.one.input = fst_code_input(code);
        }
        auto sizes = take(1);
        if (!sizes) return std::nullopt;
        std::uint8_t dsize = b_[*sizes] >> 4, osize = b_[*sizes] & 0x0f;
        if (dsize > 8 || osize > 8) return std::nullopt;
        auto delta_at = take(dsize);
        auto output_at = delta_at ? take(osize) : std::nullopt;
        if (!output_at) return std::nullopt;
        n.start = static_cast<std::size_t>(p + 1);
        n.one.output = fst_unpack(b_, *output_at, osize);
        auto target = target_of(n.start, fst_unpack(b_, *delta_at, dsize));
        if (!target) return std::nullopt;
        n.one.target = *target;
        return n;
      }
      default: {
        n.shape = FstMapNode::Shape::Many;
        n.final = (state & 0x40) != 0;
        std::size_t count = state & 0x3f;
        if (count == 0) {
          auto at = take(1);
          if (!at) return std::nullopt;
          count = b_[*at] == 1 ? 256 : b_[*at];
        }
        n.count = count;
        auto sizes = take(1);
        if (!sizes) return std::nullopt;
        n.delta_size = b_[*sizes] >> 4;
        n.output_size = b_[*sizes] & 0x0f;
        if (n.delta_size > 8 || n.output_size > 8) return std::nullopt;
        if (count > 32 && version_ >= 2) {
          auto at = take(256);
          if (!at) return std::nullopt;
          n.index_at = *at;
        }
        const auto c = static_cast<std::int64_t>(count);
        n.inputs_top = static_cast<std::size_t>(p);
        if (!take(c)) return std::nullopt;
        n.deltas_top = static_cast<std::size_t>(p);
        if (!take(c * n.delta_size)) return std::nullopt;
        n.outputs_top = static_cast<std::size_t>(p);
        if (n.output_size > 0 && !take(c * n.output_size)) return std::nullopt;
        if (n.final && n.output_size > 0) {
          auto at = take(n.output_size);
          if (!at) return std::nullopt;
          n.final_output = fst_unpack(b_, *at, n.output_size);
        }
        n.start = static_cast<std::size_t>(p + 1);
        return n;
      }
    }
  }

  // Transition i of a node read by read(); for Many its target still needs target_of's check,
  // which transition() makes: nothing when the target does not lie below the node.
  std::optional<FstTransition> transition(const FstMapNode& n, std::size_t i) const {
    if (n.shape != FstMapNode::Shape::Many) return n.one;
    FstTransition t;
    t.input = b_[n.inputs_top - i];
    if (n.output_size > 0) t.output = fst_unpack(b_, n.outputs_top - (i + 1) * n.output_size + 1, n.output_size);
    auto target = target_of(n.start, fst_unpack(b_, n.deltas_top - (i + 1) * n.delta_size + 1, n.delta_size));
    if (!target) return std::nullopt;
    t.target = *target;
    return t;
  }

  // The number of the transition on `input`, if any.
  std::optional<std::size_t> find(const FstMapNode& n, std::uint8_t input) const {
    if (n.shape == FstMapNode::Shape::Empty) return std::nullopt;
    if (n.shape != FstMapNode::Shape::Many) return n.one.input == input ? std::optional<std::size_t>(0) : std::nullopt;
    if (n.index_at) {
      std::size_t i = b_[*n.index_at + input];
      if (i < n.count && b_[n.inputs_top - i] == input) return i;
      return std::nullopt;
    }
    for (std::size_t i = 0; i < n.count; ++i)
      if (b_[n.inputs_top - i] == input) return i;
    return std::nullopt;
  }

 private:
  // Targets lie strictly below the node that names them, so every walk ends.
  std::optional<std::uint64_t> target_of(std::size_t start, std::uint64_t delta) const {
    if (delta == 0) return 0;
    if (delta > start || start - delta < kFstHeaderSize) return std::nullopt;
    return start - delta;
  }

  const std::vector<std::uint8_t>& b_;
  std::size_t end_;
  std::uint64_t version_;
};

std::size_t fst_nodes_end(const std::vector<std::uint8_t>& bytes, std::uint64_t version) {
  return bytes.size() - (version >= 3 ? 20 : 16);
}

}  // namespace

std::uint8_t fst_input_code(std::uint8_t input) { return kFstCodes[input]; }
std::uint8_t fst_code_input(std::uint8_t code) { return kFstCommonInputs[code - 1]; }

std::uint8_t fst_pack_size(std::uint64_t n) {
  std::uint8_t s = 1;
  while (s < 8 && (n >> (8 * s)) != 0) ++s;
  return s;
}

std::expected<FstMap, FstMap::Refused> FstMap::accept(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < kFstEmptySize)
    return std::unexpected(Refused{Refusal::Format, fmt::format("fst is {} bytes, fewer than the {} of an empty map",
                                                                bytes.size(), kFstEmptySize)});
  FstMap map;
  map.version_ = fst_unpack(bytes, 0, 8);
  if (map.version_ < 1 || map.version_ > 3)
    return std::unexpected(
        Refused{Refusal::Version, fmt::format("fst version {} is not supported (expected 1 to 3)", map.version_)});
  map.map_type_ = fst_unpack(bytes, 8, 8);
  std::size_t footer = bytes.size() - (map.version_ >= 3 ? 4 : 0);
  if (map.version_ >= 3) map.checksum_ = static_cast<std::uint32_t>(fst_unpack(bytes, footer, 4));
  map.root_ = fst_unpack(bytes, footer - 8, 8);
  map.len_ = fst_unpack(bytes, footer - 16, 8);
  if (map.root_ == 0 && bytes.size() != kFstEmptySize)
    return std::unexpected(Refused{Refusal::Format, fmt::format("fst with an empty root is {} bytes, not {}",
                                                                bytes.size(), kFstEmptySize)});

  // Every reachable node once, deepest first; targets only go down, so this ends.
  const FstNodeReader reader(bytes, fst_nodes_end(bytes, map.version_), map.version_);
  std::vector<bool> seen(bytes.size(), false);
  std::vector<std::uint64_t> pending{map.root_};
  auto corrupt = [](std::uint64_t addr) {
    return std::unexpected(Refused{Refusal::Corrupt, fmt::format("FSTKeys node at {} lies outside the map", addr)});
  };
  while (!pending.empty()) {
    std::uint64_t addr = pending.back();
    pending.pop_back();
    if (addr == 0) continue;
    auto node = reader.read(addr);
    if (!node) return corrupt(addr);
    if (seen[addr]) continue;
    seen[addr] = true;
    std::optional<std::uint8_t> previous;
    for (std::size_t i = 0; i < node->count; ++i) {
      auto t = reader.transition(*node, i);
      if (!t) return corrupt(addr);
      // Inputs ascend, or the walk would not give keys in order.
      if (previous && t->input <= *previous)
        return std::unexpected(Refused{Refusal::Corrupt, fmt::format("FSTKeys node at {} is out of order", addr)});
      previous = t->input;
      pending.push_back(t->target);
    }
  }
  map.bytes_ = std::move(bytes);
  return map;
}

std::optional<std::uint64_t> FstMap::get(KeySpan key) const {
  const FstNodeReader reader(bytes_, fst_nodes_end(bytes_, version_), version_);
  auto node = reader.read(root_);
  std::uint64_t sum = 0;
  for (std::uint8_t b : key) {
    if (!node) return std::nullopt;
    auto i = reader.find(*node, b);
    if (!i) return std::nullopt;
    auto t = reader.transition(*node, *i);
    if (!t) return std::nullopt;
    sum += t->output;
    node = reader.read(t->target);
  }
  if (!node || !node->final) return std::nullopt;
  return sum + node->final_output;
}

// Depth first, in input order. The walk keeps only the nodes whose later transitions it has yet to
// take, with where the key stood there: a node of one transition is left for good once taken. So
// a long key (a chain of nodes of one transition each) costs the walk its bytes and no more, and
// what it keeps is bounded by the map's keys, not by their length.
void FstMap::walk(const std::function<bool(KeySpan, std::uint64_t)>& visit) const {
  const FstNodeReader reader(bytes_, fst_nodes_end(bytes_, version_), version_);
  struct Branch {
    FstMapNode node;
    std::size_t next = 0;
    std::uint64_t sum = 0;
    std::size_t depth = 0;
  };
  auto root = reader.read(root_);
  if (!root) return;
  KeyBytes key;
  if (root->final && !visit(KeySpan(key), root->final_output)) return;
  std::vector<Branch> branches;
  FstMapNode at = *root;
  std::size_t next = 0;
  std::uint64_t sum = 0;
  for (;;) {
    if (next == at.count) {
      if (branches.empty()) return;
      const Branch back = branches.back();
      branches.pop_back();
      at = back.node;
      next = back.next;
      sum = back.sum;
      key.resize(back.depth);
      continue;
    }
    auto t = reader.transition(at, next++);
    if (!t) return;
    auto target = reader.read(t->target);
    if (!target) return;
    if (next < at.count) branches.push_back({at, next, sum, key.size()});
    sum += t->output;
    key.push_back(t->input);
    if (target->final && !visit(KeySpan(key), sum + target->final_output)) return;
    at = *target;
    next = 0;
  }
}

}  // namespace tolvane::idx
