#include "engine/idx/trees/fst_builder.h"

#include <algorithm>

#include "engine/idx/trees/fst_map.h"
#include "engine/util/crc32c.h"

namespace tolvane::idx {

namespace {

constexpr std::size_t kFstRegistryCells = 10000;

void fst_put(std::vector<std::uint8_t>& out, std::uint64_t n, std::uint8_t size) {
  for (std::uint8_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

std::size_t fst_node_hash(const FstBuilder::Node& node) {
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

}  // namespace

FstBuilder::FstBuilder(std::size_t reserve) {
  out_.reserve(std::max(reserve, kFstEmptySize));
  fst_put(out_, 3, 8);  // version
  fst_put(out_, 0, 8);  // map type
  open_.push_back({});
}

std::expected<void, err::FstFailure> FstBuilder::insert(KeySpan key, std::uint64_t value) {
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

void FstBuilder::freeze_from(std::size_t depth) {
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

std::uint64_t FstBuilder::compile(const Node& node) {
  if (node.final && node.transitions.empty() && node.final_output == 0) return 0;
  auto& cell = registry_[fst_node_hash(node)];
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

void FstBuilder::write_node(const Node& node) {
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
    fst_put(out_, t.output, osize);
    fst_put(out_, delta(t.target), dsize);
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
  if (node.final && osize > 0) fst_put(out_, node.final_output, osize);
  if (osize > 0)
    for (std::size_t i = n; i-- > 0;) fst_put(out_, node.transitions[i].output, osize);
  for (std::size_t i = n; i-- > 0;) fst_put(out_, delta(node.transitions[i].target), dsize);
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

std::vector<std::uint8_t> FstBuilder::finish() && {
  freeze_from(0);
  const std::uint64_t root = compile(open_[0].node);
  fst_put(out_, count_, 8);
  fst_put(out_, root, 8);
  fst_put(out_, util::crc32c_mask(util::crc32c(out_)), 4);
  return std::move(out_);
}

}  // namespace tolvane::idx
