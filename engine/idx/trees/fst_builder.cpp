/*
 * Turns keys added in strictly ascending order, each with a number, into the bytes of a
 * finite-state map. Only the path of the last key stays open; the closed transitions of its nodes
 * lie on one shared stack, a slice for each depth. An insert closes the nodes below the prefix
 * shared with the previous key, shifts outputs along that prefix and opens the new suffix. A
 * closed node is looked up in a registry of written nodes and appended only if no equal one is
 * found, so children precede their parents. Finishing closes the rest and adds the trailer.
 */
#include "engine/idx/trees/fst_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/idx/trees/fst_map.h"
#include "engine/util/crc32c.h"

namespace tolvane::idx {

namespace {

// The range of the hash, not a size set aside: cells are made as hashes turn up. Hash plus one
// must fit the 16-bit cell key.
constexpr std::size_t kFstRegistryCells = 10000;

void fst_put(std::vector<std::uint8_t>& out, std::uint64_t n, std::uint8_t size) {
  for (std::uint8_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

std::size_t fst_node_hash(const FstBuilder::NodeView& node) {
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

// Appends the bytes of `node` as they read when its first byte lies at `start`: the node written
// just before it ends at start - 1, so a lone transition to that node takes the short form. The
// bytes and the place tell the node exactly, which lets the registry compare a node with one
// written by encoding it at that one's place.
void fst_encode_node(const FstBuilder::NodeView& node, std::uint64_t start, std::vector<std::uint8_t>& out) {
  // Target 0 is the unwritten empty final node and stays 0; a written target lies before the node,
  // so its distance is at least 1.
  auto delta = [&](std::uint64_t target) { return target == 0 ? 0 : start - target; };
  const auto& ts = node.transitions;
  const std::size_t n = ts.size();
  if (!node.final && n == 1) {
    const FstBuilder::Transition& t = ts[0];
    const std::uint8_t code = fst_input_code(t.input);
    if (t.output == 0 && start > kFstHeaderSize && t.target == start - 1) {
      // Code 0 means the input has no short code, so its byte goes before the state byte. A node's
      // address is its last byte, from which it is read backwards.
      if (code == 0) out.push_back(t.input);
      out.push_back(static_cast<std::uint8_t>(0xc0 | code));
      return;
    }
    const std::uint8_t osize = t.output == 0 ? 0 : fst_pack_size(t.output);
    const std::uint8_t dsize = fst_pack_size(delta(t.target));
    fst_put(out, t.output, osize);
    fst_put(out, delta(t.target), dsize);
    out.push_back(static_cast<std::uint8_t>(dsize << 4 | osize));
    if (code == 0) out.push_back(t.input);
    out.push_back(static_cast<std::uint8_t>(0x80 | code));
    return;
  }
  // One width serves all outputs of the node: with outputs 0 and 300 both take two bytes. If all
  // are zero, none is written.
  bool any_output = node.final && node.final_output != 0;
  std::uint8_t osize = node.final ? fst_pack_size(node.final_output) : 1;
  std::uint8_t dsize = 0;
  for (const auto& t : ts) {
    any_output = any_output || t.output != 0;
    osize = std::max(osize, fst_pack_size(t.output));
    dsize = std::max(dsize, fst_pack_size(delta(t.target)));
  }
  if (!any_output) osize = 0;
  if (node.final && osize > 0) fst_put(out, node.final_output, osize);
  if (osize > 0)
    for (std::size_t i = n; i-- > 0;) fst_put(out, ts[i].output, osize);
  // Written last to first, so that reading backwards meets the transitions in ascending order.
  for (std::size_t i = n; i-- > 0;) fst_put(out, delta(ts[i].target), dsize);
  for (std::size_t i = n; i-- > 0;) out.push_back(ts[i].input);
  // Maps an input byte to its transition's position. 255 marks an absent input; it is also a real
  // position only with 256 transitions, when no input is absent.
  if (n > 32) {
    std::array<std::uint8_t, 256> index;
    index.fill(255);
    for (std::size_t i = 0; i < n; ++i) index[ts[i].input] = static_cast<std::uint8_t>(i);
    out.insert(out.end(), index.begin(), index.end());
  }
  out.push_back(static_cast<std::uint8_t>(dsize << 4 | osize));
  // A zero in the low six bits says that a count byte follows. 256 does not fit that byte and is
  // written as 1, which is free because a count of one is held inline.
  const bool inline_count = n >= 1 && n <= 63;
  if (!inline_count) out.push_back(static_cast<std::uint8_t>(n == 256 ? 1 : n));
  out.push_back(static_cast<std::uint8_t>((node.final ? 0x40 : 0) | (inline_count ? n : 0)));
}

}  // namespace

FstBuilder::FstBuilder(std::size_t reserve) {
  out_.reserve(std::max(reserve, kFstEmptySize));
  fst_put(out_, 3, 8);  // version
  fst_put(out_, 0, 8);  // map type
  open_.push_back({});
}

std::expected<void, err::FstFailure> FstBuilder::insert(KeySpan key, std::uint64_t value) {
  // A repeated key is refused too, before anything changes. Without any_, an empty first key would
  // fail against the empty previous_.
  if (any_ && !std::lexicographical_compare(previous_.begin(), previous_.end(), key.begin(), key.end()))
    return std::unexpected(err::FstFailure::fst("fst keys must be added in strictly ascending order"));
  ++count_;
  any_ = true;
  if (key.empty()) {
    // Only ever the first key.
    open_[0].final = true;
    open_[0].final_output = value;
    previous_.clear();
    return {};
  }
  std::size_t prefix = 0;
  while (prefix < previous_.size() && prefix < key.size() && previous_[prefix] == key[prefix]) ++prefix;
  // Leaves the node where the two keys part on top. After "abc", adding "abd" closes the node
  // behind c and files c as a finished transition of the node after "ab".
  freeze_from(prefix);

  // Push outputs: each shared transition keeps what it can of the value; its excess moves one
  // node further down.
  for (std::size_t i = 0; i < prefix; ++i) {
    Open& at = open_[i];
    // With "ab" at 5, adding "ac" at 3 keeps 3 on a and moves 2 down to b; c then gets 0. The sums
    // along both paths stay 5 and 3.
    std::uint64_t kept = std::min(at.last_output, value);
    std::uint64_t excess = at.last_output - kept;
    value -= kept;
    at.last_output = kept;
    if (excess != 0) {
      Open& below = open_[i + 1];
      // A key ending here lost the excess on the way in, so its final output must regain it, as
      // must each transition out.
      if (below.final) below.final_output += excess;
      const std::size_t end = transitions_end(i + 1);
      for (std::size_t t = below.begin; t < end; ++t) transitions_[t].output += excess;
      if (below.has_last) below.last_output += excess;
    }
  }
  // The new suffix.
  if (prefix < key.size()) {
    Open& back = open_.back();
    back.has_last = true;
    back.last_input = key[prefix];
    back.last_output = value;
    // The path grows to the key's length at once, so a long key is not copied by doubling.
    if (open_.capacity() < key.size() + 1) open_.reserve(std::max(key.size() + 1, open_.capacity() + open_.capacity() / 2));
    // The new nodes have no closed transitions yet, so their slices all start, empty, at the top
    // of the stack. The value left over sits on the first new transition alone.
    const auto begin = static_cast<std::uint32_t>(transitions_.size());
    for (std::size_t i = prefix + 1; i < key.size(); ++i) open_.push_back({0, 0, begin, key[i], false, true});
    open_.push_back({0, 0, begin, 0, true, false});
  }
  previous_.assign(key.begin(), key.end());
  return {};
}

std::size_t FstBuilder::transitions_end(std::size_t depth) const {
  return depth + 1 < open_.size() ? open_[depth + 1].begin : transitions_.size();
}

// Closes nodes from the deepest up, handing each address to the parent's pending transition. The
// node at `depth` stays open, as it may still gain transitions.
void FstBuilder::freeze_from(std::size_t depth) {
  bool any = false;
  std::uint64_t addr = 0;
  while (depth + 1 < open_.size()) {
    Open& node = open_.back();
    if (any && node.has_last) {
      transitions_.push_back({node.last_input, node.last_output, addr});
      node.has_last = false;
    }
    addr = compile_back();
    any = true;
  }
  Open& back = open_.back();
  if (any && back.has_last) {
    transitions_.push_back({back.last_input, back.last_output, addr});
    back.has_last = false;
  }
}

std::uint64_t FstBuilder::compile_back() {
  const Open node = open_.back();
  open_.pop_back();
  const std::uint64_t addr =
      compile({node.final, node.final_output, std::span<const Transition>(transitions_).subspan(node.begin)});
  // The deepest node's slice is the tail of the stack, and may be dropped only once compile has
  // read it.
  transitions_.resize(node.begin);
  return addr;
}

// Linear probing in a table whose size is a power of two. It grows before passing seven eighths
// full (16 slots hold 14 cells), so a probe always meets a free slot. Growth moves the cells: a
// reference lasts only until the next call.
FstBuilder::Cell& FstBuilder::cell(std::uint16_t key) {
  if ((cells_used_ + 1) * 8 > cells_.size() * 7) {
    std::vector<Cell> grown(std::max<std::size_t>(16, cells_.size() * 2));
    const std::size_t mask = grown.size() - 1;
    for (const Cell& c : cells_) {
      if (c.key == 0) continue;
      std::size_t at = (c.key * std::size_t{0x9e3779b1}) & mask;
      while (grown[at].key != 0) at = (at + 1) & mask;
      grown[at] = c;
    }
    cells_ = std::move(grown);
  }
  const std::size_t mask = cells_.size() - 1;
  std::size_t at = (key * std::size_t{0x9e3779b1}) & mask;
  while (cells_[at].key != 0 && cells_[at].key != key) at = (at + 1) & mask;
  if (cells_[at].key == 0) {
    cells_[at].key = key;
    ++cells_used_;
  }
  return cells_[at];
}

// Length 0 is an unused entry. If a child lies after `start`, the unsigned distance wraps to a
// huge number that no written node holds, so the bytes differ.
bool FstBuilder::written_equal(const NodeView& node, std::uint64_t start, std::uint16_t len) {
  if (len == 0) return false;
  scratch_.clear();
  fst_encode_node(node, start, scratch_);
  return scratch_.size() == len && std::memcmp(scratch_.data(), out_.data() + start, len) == 0;
}

std::uint64_t FstBuilder::compile(const NodeView& node) {
  if (node.final && node.transitions.empty() && node.final_output == 0) return 0;
  // Plus one, because key 0 marks a free slot.
  Cell& c = cell(static_cast<std::uint16_t>(fst_node_hash(node) + 1));
  if (written_equal(node, c.start[0], c.len[0])) return c.start[0] + c.len[0] - 1;
  // Each cell keeps two nodes, the latest used first. A node pushed out may be written again
  // later, which costs bytes but leaves the map correct.
  if (written_equal(node, c.start[1], c.len[1])) {
    std::swap(c.start[0], c.start[1]);
    std::swap(c.len[0], c.len[1]);
    return c.start[0] + c.len[0] - 1;
  }
  const std::uint64_t start = out_.size();
  fst_encode_node(node, start, out_);
  c.start[1] = c.start[0];
  c.len[1] = c.len[0];
  c.start[0] = start;
  // The largest node, 256 transitions with 8-byte outputs and distances, takes 4619 bytes, well
  // within 16 bits.
  c.len[0] = static_cast<std::uint16_t>(out_.size() - start);
  return out_.size() - 1;
}

std::vector<std::uint8_t> FstBuilder::finish() && {
  // The root stays open here and is closed by the next line, even when no key was added.
  freeze_from(0);
  const std::uint64_t root = compile_back();
  fst_put(out_, count_, 8);
  fst_put(out_, root, 8);
  // The checksum covers everything before it, count and root address included, so it must come
  // last.
  fst_put(out_, util::crc32c_mask(util::crc32c(out_)), 4);
  // The room reserved up front is far more than a small node's map: a tree of many small nodes
  // would hold it with each. (A copy, not shrink_to_fit, which would swallow a refused allocation.)
  if (out_.capacity() > out_.size() + out_.size() / 4) return std::vector<std::uint8_t>(out_.begin(), out_.end());
  return std::move(out_);
}

}  // namespace tolvane::idx
