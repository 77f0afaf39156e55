#include "engine/idx/trees/trie_keys.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/idx/trees/ordered_walk.h"
#include "engine/idx/trees/snappy_frame.h"
#include "engine/util/debug_text.h"

namespace tolvane::idx {

struct TrieKeys::Node {
  std::string path;  // the half-bytes on the edge into this node, its slot's half-byte first
  std::optional<std::uint64_t> value;
  // How many keys this subtree holds, its own included: what lets a search count the keys before
  // it on its way down instead of walking them.
  std::size_t below = 0;
  std::array<std::unique_ptr<Node>, 16> kids;

  std::unique_ptr<Node> clone() const {
    auto copy = std::make_unique<Node>();
    copy->path = path;
    copy->value = value;
    copy->below = below;
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (kids[i]) copy->kids[i] = kids[i]->clone();
    return copy;
  }
};

namespace {

std::string trie_halves(KeySpan key) {
  std::string h(key.size() * 2, '\0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    h[2 * i] = static_cast<char>(key[i] >> 4);
    h[2 * i + 1] = static_cast<char>(key[i] & 0x0f);
  }
  return h;
}

// The half-byte at `i` of the key read as half-bytes, high half first: the trie's alphabet, read
// in place so that a search allocates nothing.
std::uint8_t trie_half_at(KeySpan key, std::size_t i) {
  const std::uint8_t b = key[i / 2];
  return i % 2 == 0 ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0f);
}

// How far the edge `path` agrees with the key's half-bytes from `pos` on (at most the edge's length
// and what is left of the key).
std::size_t trie_edge_agreement(const std::string& path, KeySpan key, std::size_t pos) {
  const std::size_t room = std::min(path.size(), key.size() * 2 - pos);
  std::size_t i = 0;
  // An edge starting in a byte's low half first; then the key a byte (two halves) at a step, as
  // index keys share long runs of their names' bytes.
  if (room > 0 && pos % 2 == 1) {
    if (static_cast<std::uint8_t>(path[0]) != trie_half_at(key, pos)) return 0;
    i = 1;
  }
  for (; i + 1 < room; i += 2) {
    const std::uint8_t b = key[(pos + i) / 2];
    if (static_cast<std::uint8_t>(path[i]) != (b >> 4)) return i;
    if (static_cast<std::uint8_t>(path[i + 1]) != (b & 0x0f)) return i + 1;
  }
  if (i < room && static_cast<std::uint8_t>(path[i]) == trie_half_at(key, pos + i)) ++i;
  return i;
}

// Whether the edge `path` continues `h` from `pos`.
bool trie_edge_matches(const std::string& path, const std::string& h, std::size_t pos) {
  return h.size() - pos >= path.size() && h.compare(pos, path.size(), path) == 0;
}


void trie_put_u64(std::vector<std::uint8_t>& out, std::uint64_t n) {
  const std::size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, &n, 8);
}

EngineError trie_codec_error(err::BinaryCodecError e) { return err::BinaryCodec{std::move(e)}; }

}  // namespace

TrieKeys::TrieKeys() : root_(std::make_unique<Node>()) {}
TrieKeys::TrieKeys(const TrieKeys& other) : root_(other.root_ ? other.root_->clone() : nullptr), len_(other.len_) {}
TrieKeys& TrieKeys::operator=(const TrieKeys& other) {
  if (this != &other) {
    std::unique_ptr<Node> copy = other.root_ ? other.root_->clone() : nullptr;
    root_ = std::move(copy);
    len_ = other.len_;
  }
  return *this;
}
// A moved-from set is left empty and usable.
// A moved-from set is left empty and usable: with no root, which every member reads as empty (a
// move allocates nothing, so it never throws).
TrieKeys::TrieKeys(TrieKeys&& other) noexcept : root_(std::move(other.root_)), len_(other.len_) { other.len_ = 0; }
TrieKeys& TrieKeys::operator=(TrieKeys&& other) noexcept {
  if (this != &other) {
    root_ = std::move(other.root_);
    len_ = other.len_;
    other.len_ = 0;
  }
  return *this;
}
TrieKeys::~TrieKeys() = default;

std::optional<std::uint64_t> TrieKeys::get(KeySpan key) const {
  if (!root_) return std::nullopt;
  const std::size_t halves = key.size() * 2;
  const Node* node = root_.get();
  std::size_t pos = 0;
  while (pos < halves) {
    const Node* kid = node->kids[trie_half_at(key, pos)].get();
    if (!kid || trie_edge_agreement(kid->path, key, pos) != kid->path.size()) return std::nullopt;
    pos += kid->path.size();
    node = kid;
  }
  return node->value;
}

namespace {

// The half-bytes of the key from `from` on: the edge of a new node.
std::string trie_halves_from(KeySpan key, std::size_t from) {
  std::string h(key.size() * 2 - from, '\0');
  char* out = h.data();
  std::size_t b = from / 2;
  if (from % 2 == 1) *out++ = static_cast<char>(key[b++] & 0x0f);
  for (; b < key.size(); ++b) {
    *out++ = static_cast<char>(key[b] >> 4);
    *out++ = static_cast<char>(key[b] & 0x0f);
  }
  return h;
}

// The `count` half-bytes of the key from `from` on.
std::string trie_halves_between(KeySpan key, std::size_t from, std::size_t count) {
  std::string h(count, '\0');
  for (std::size_t i = 0; i < count; ++i) h[i] = static_cast<char>(trie_half_at(key, from + i));
  return h;
}

// Raises the count of every node on the key's path from `root`, down to the node that now holds
// the key, or to `fresh` (a node just made, its count already right), which it leaves. The key's
// path is in place; nothing here allocates.
template <class NodeT>
void trie_raise_counts(NodeT* root, KeySpan key, const NodeT* fresh) {
  const std::size_t halves = key.size() * 2;
  NodeT* node = root;
  std::size_t pos = 0;
  while (node != fresh) {
    ++node->below;
    if (pos == halves) return;
    NodeT* kid = node->kids[trie_half_at(key, pos)].get();
    pos += kid->path.size();
    node = kid;
  }
}

}  // namespace

std::optional<std::uint64_t> TrieKeys::insert(KeySpan key, std::uint64_t payload) {
  const std::size_t halves = key.size() * 2;
  if (!root_) root_ = std::make_unique<Node>();
  Node* node = root_.get();
  std::size_t pos = 0;
  auto leaf = [&](std::size_t from) {
    auto n = std::make_unique<Node>();
    n->path = trie_halves_from(key, from);
    n->value = payload;
    n->below = 1;
    return n;
  };
  // Everything that allocates is made before the trie is touched, so a refusal leaves it as it was;
  // the counts are raised once the key is linked in.
  while (pos < halves) {
    std::unique_ptr<Node>& slot = node->kids[trie_half_at(key, pos)];
    if (!slot) {
      slot = leaf(pos);
      trie_raise_counts(root_.get(), key, slot.get());
      ++len_;
      return std::nullopt;
    }
    const std::size_t common = trie_edge_agreement(slot->path, key, pos);
    if (common == slot->path.size()) {
      node = slot.get();
      pos += common;
      continue;
    }
    // The key leaves the edge part-way: a new node takes the shared part.
    auto mid = std::make_unique<Node>();
    mid->path = slot->path.substr(0, common);
    pos += common;
    if (pos == halves) {
      mid->value = payload;
    } else {
      mid->kids[trie_half_at(key, pos)] = leaf(pos);
    }
    std::unique_ptr<Node> rest = std::move(slot);
    rest->path.erase(0, common);
    mid->below = rest->below + 1;
    const auto rest_slot = static_cast<std::size_t>(rest->path[0]);
    mid->kids[rest_slot] = std::move(rest);
    slot = std::move(mid);
    trie_raise_counts(root_.get(), key, slot.get());
    ++len_;
    return std::nullopt;
  }
  std::optional<std::uint64_t> old = node->value;
  node->value = payload;
  if (!old) {
    trie_raise_counts<Node>(root_.get(), key, nullptr);
    ++len_;
  }
  return old;
}

void TrieKeys::append(TrieKeys other) {
  other.for_each([&](KeySpan key, std::uint64_t payload) {
    insert(key, payload);
    return true;
  });
}

namespace {

// Removes h[pos..] below `slot` and tidies the way back: an empty node goes, a node with no
// payload and one child is joined to it. The root stays whatever it holds.
template <class NodeT>
std::optional<std::uint64_t> trie_remove_at(std::unique_ptr<NodeT>& slot, const std::string& h, std::size_t pos,
                                            bool is_root) {
  NodeT* n = slot.get();
  std::optional<std::uint64_t> removed;
  if (pos == h.size()) {
    removed = n->value;
    n->value.reset();
  } else {
    auto& kid = n->kids[static_cast<std::size_t>(h[pos])];
    if (!kid || !trie_edge_matches(kid->path, h, pos)) return std::nullopt;
    removed = trie_remove_at(kid, h, pos + kid->path.size(), false);
  }
  if (!removed) return removed;
  --n->below;
  if (is_root || n->value) return removed;
  std::size_t count = 0, only = 0;
  for (std::size_t i = 0; i < n->kids.size(); ++i)
    if (n->kids[i]) ++count, only = i;
  if (count == 0) {
    slot.reset();
  } else if (count == 1) {
    // Joining is tidying only: a node with no payload and one child answers as the joined one,
    // so memory refused for the joined edge leaves it as it is (the insert changes nothing then).
    try {
      n->kids[only]->path.insert(0, n->path);
    } catch (const std::bad_alloc&) {
      return removed;
    }
    std::unique_ptr<NodeT> kid = std::move(n->kids[only]);
    slot = std::move(kid);
  }
  return removed;
}

}  // namespace

std::optional<std::uint64_t> TrieKeys::remove(KeySpan key) {
  if (!root_) return std::nullopt;
  auto removed = trie_remove_at(root_, trie_halves(key), 0, true);
  if (removed) --len_;
  return removed;
}

namespace {

// The entries below `n` in key order, their keys' halves gathered in `halves`; false once visit
// said stop. A plain recursion: a finish encodes every changed node through it.
template <class NodeT, class Visit>
bool trie_walk_below(const NodeT& n, std::string& halves, const Visit& visit) {
  halves.append(n.path);
  if (n.value && !visit(halves, *n.value)) return false;
  for (const auto& kid : n.kids)
    if (kid && !trie_walk_below(*kid, halves, visit)) return false;
  halves.resize(halves.size() - n.path.size());
  return true;
}

}  // namespace

void TrieKeys::walk(const std::function<bool(const std::string&, std::uint64_t)>& visit) const {
  std::string halves;
  if (root_) trie_walk_below(*root_, halves, visit);
}

std::vector<KeyEntry> TrieKeys::entries() const { return walk::entries(*this); }

// The split follows the one path down to the median, the counts saying which child holds it: every
// subtree before that path stays where it is (the left half), every one after it moves whole to a
// right trie built along the same path, and the median's own node gives up its payload. Each node
// of the right path is made before anything moves, so a refusal leaves the set as it was; the
// moves allocate nothing. Nodes the split leaves without a payload or children are dropped.
Result<KeySplit<TrieKeys>> TrieKeys::split_keys() && {
  if (len_ == 0 || !root_) return fail(err::Unreachable{"BKeys/TrieKeys::split_keys"});
  KeySplit<TrieKeys> split;
  split.median_position = len_ / 2;
  struct Step {
    Node* node;
    std::size_t kid = 0;  // the child holding the median; unused at the median's own node
  };
  std::vector<Step> path;
  std::string halves;
  std::size_t q = split.median_position;
  for (Node* node = root_.get();;) {
    halves.append(node->path);
    if (node->value) {
      if (q == 0) {
        path.push_back({node});
        break;
      }
      --q;
    }
    std::size_t next = node->kids.size();
    for (std::size_t i = 0; i < node->kids.size(); ++i) {
      const auto& kid = node->kids[i];
      if (!kid) continue;
      if (q < kid->below) {
        next = i;
        break;
      }
      q -= kid->below;
    }
    if (next == node->kids.size()) return fail(err::Unreachable{"BKeys/TrieKeys::split_keys(counts)"});
    path.push_back({node, next});
    node = node->kids[next].get();
  }
  std::vector<std::unique_ptr<Node>> right(path.size());
  for (std::size_t j = 0; j < path.size(); ++j) {
    right[j] = std::make_unique<Node>();
    right[j]->path = path[j].node->path;
  }
  KeyBytes median(halves.size() / 2);
  for (std::size_t i = 0; i < median.size(); ++i)
    median[i] = static_cast<std::uint8_t>(halves[2 * i] << 4 | halves[2 * i + 1]);

  // From here on nothing allocates.
  const std::size_t last = path.size() - 1;
  Node& at = *path[last].node;
  split.median_key = std::move(median);
  split.median_payload = *at.value;
  at.value.reset();
  for (std::size_t i = 0; i < at.kids.size(); ++i) right[last]->kids[i] = std::move(at.kids[i]);
  // Bottom-up: what is after the path moves right, then both sides count again and let go of what
  // the split emptied.
  for (std::size_t j = path.size(); j-- > 0;) {
    Node& left = *path[j].node;
    Node& moved = *right[j];
    if (j < last) {
      for (std::size_t i = path[j].kid + 1; i < left.kids.size(); ++i) moved.kids[i] = std::move(left.kids[i]);
      if (right[j + 1]->below > 0) moved.kids[path[j].kid] = std::move(right[j + 1]);
      if (left.kids[path[j].kid]->below == 0) left.kids[path[j].kid].reset();
    }
    left.below = left.value ? 1 : 0;
    moved.below = 0;
    for (const auto& kid : left.kids)
      if (kid) left.below += kid->below;
    for (const auto& kid : moved.kids)
      if (kid) moved.below += kid->below;
  }
  split.left.root_ = std::move(root_);
  split.left.len_ = split.left.root_->below;
  split.right.root_ = std::move(right[0]);
  split.right.len_ = split.right.root_->below;
  len_ = 0;
  return split;
}

std::optional<KeyEntry> TrieKeys::entry_at(std::size_t position) const {
  if (!root_ || position >= root_->below) return std::nullopt;
  std::string halves;
  const Node* node = root_.get();
  // Each step goes into the subtree holding the wanted key, less the keys it passed over, so the
  // walk is as long as the key (each node's count said which child holds it).
  while (true) {
    halves.append(node->path);
    if (node->value) {
      if (position == 0) break;
      --position;
    }
    const Node* next = nullptr;
    for (const auto& kid : node->kids) {
      if (!kid) continue;
      if (position < kid->below) {
        next = kid.get();
        break;
      }
      position -= kid->below;
    }
    if (next == nullptr) return std::nullopt;  // counts that disagree with the keys: never kept so
    node = next;
  }
  KeyBytes key(halves.size() / 2);
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(halves[2 * i] << 4 | halves[2 * i + 1]);
  return KeyEntry(std::move(key), *node->value);
}

std::optional<KeyBytes> TrieKeys::key_at(std::size_t position) const {
  std::optional<KeyEntry> entry = entry_at(position);
  if (!entry) return std::nullopt;
  return std::move(entry->first);
}

// Down the key's own path, adding up what sorts before it: a key on the way (a proper prefix of
// it) and every subtree under a smaller half-byte; where the key leaves an edge, that whole
// subtree is before it or after it.
std::size_t TrieKeys::child_position(KeySpan key) const {
  if (!root_) return 0;
  const std::size_t halves = key.size() * 2;
  const Node* node = root_.get();
  std::size_t pos = 0;
  std::size_t before = 0;
  while (pos < halves) {
    if (node->value) ++before;
    const std::uint8_t half = trie_half_at(key, pos);
    for (std::uint8_t i = 0; i < half; ++i)
      if (node->kids[i]) before += node->kids[i]->below;
    const Node* kid = node->kids[half].get();
    if (!kid) return before;
    const std::size_t agreed = trie_edge_agreement(kid->path, key, pos);
    if (agreed == kid->path.size()) {
      pos += agreed;
      node = kid;
      continue;
    }
    // The key ends inside the edge: it is a proper prefix of every key below, all after it.
    if (pos + agreed == halves) return before;
    if (static_cast<std::uint8_t>(kid->path[agreed]) < trie_half_at(key, pos + agreed)) before += kid->below;
    return before;
  }
  return before;
}

std::optional<KeyEntry> TrieKeys::first_entry() const { return entry_at(0); }

std::optional<KeyEntry> TrieKeys::last_entry() const {
  if (len_ == 0) return std::nullopt;
  return entry_at(len_ - 1);
}

std::string TrieKeys::to_string() const { return walk::text(*this); }

Result<void> TrieKeys::encode_into(sql::stored::StoredBytes& out) const {
  sql::stored::StoredBytes plain;
  trie_put_u64(plain, len_);
  // Walked in place (no call through a std::function per key): a finish encodes every changed node.
  std::string halves;
  if (root_) {
    trie_walk_below(*root_, halves, [&](const std::string& h, std::uint64_t payload) {
      const std::size_t size = h.size() / 2;
      trie_put_u64(plain, size);
      const std::size_t at = plain.size();
      plain.resize(at + size);
      for (std::size_t i = 0; i < size; ++i)
        plain[at + i] = static_cast<std::uint8_t>(h[2 * i] << 4 | h[2 * i + 1]);
      trie_put_u64(plain, payload);
      return true;
    });
  }
  const std::vector<std::uint8_t> framed = snappy_frame_encode(plain);
  const std::size_t at = out.size();
  out.resize(at + 8 + framed.size());
  const std::uint64_t length = framed.size();
  std::memcpy(out.data() + at, &length, 8);
  std::memcpy(out.data() + at + 8, framed.data(), framed.size());
  return {};
}

namespace {

// How many half-bytes `a` and `b` share from half-byte `from` on (a byte at a step).
std::size_t trie_common_halves(KeySpan a, KeySpan b, std::size_t from) {
  const std::size_t end = std::min(a.size(), b.size()) * 2;
  std::size_t i = from;
  if (i < end && i % 2 == 1) {
    if ((a[i / 2] & 0x0f) != (b[i / 2] & 0x0f)) return 0;
    ++i;
  }
  while (i < end && a[i / 2] == b[i / 2]) i += 2;
  if (i < end && (a[i / 2] >> 4) == (b[i / 2] >> 4)) ++i;
  return i - from;
}

// Fills `node` (whose keys share their first `depth` half-bytes) with `entries`, in rising order:
// the key ending here is its payload, the others go to one child per next half-byte, whose edge
// runs as far as its first and last keys agree. That is the trie inserts build, each node
// holding a payload or branching.
template <class NodeT>
void trie_fill_rising(NodeT& node, std::span<const std::pair<KeySpan, std::uint64_t>> entries, std::size_t depth) {
  node.below = entries.size();
  if (!entries.empty() && entries.front().first.size() * 2 == depth) {
    node.value = entries.front().second;
    entries = entries.subspan(1);
  }
  while (!entries.empty()) {
    const std::uint8_t half = trie_half_at(entries.front().first, depth);
    std::size_t count = 1;
    while (count < entries.size() && trie_half_at(entries[count].first, depth) == half) ++count;
    const auto group = entries.first(count);
    const KeySpan first = group.front().first;
    auto kid = std::make_unique<NodeT>();
    // A lone key's edge is the rest of it.
    kid->path = count == 1 ? trie_halves_from(first, depth)
                           : trie_halves_between(first, depth, trie_common_halves(first, group.back().first, depth));
    const std::size_t edge = kid->path.size();
    trie_fill_rising(*kid, group, depth + edge);
    node.kids[half] = std::move(kid);
    entries = entries.subspan(count);
  }
}

}  // namespace

TrieKeys TrieKeys::from_rising(std::span<const std::pair<KeySpan, std::uint64_t>> entries) {
  TrieKeys keys;
  trie_fill_rising(*keys.root_, entries, 0);
  keys.len_ = entries.size();
  return keys;
}

Result<TrieKeys> TrieKeys::decode_from(sql::stored::StoredReader& in) {
  auto length = in.le<std::uint64_t>();
  if (!length) return fail(trie_codec_error(std::move(length).error()));
  // The reader holds the input whole, so a length past its end fails before anything is reserved.
  auto framed = in.take(*length);
  if (!framed) return fail(trie_codec_error(std::move(framed).error()));
  auto plain = snappy_frame_decode(*framed);
  if (!plain) return fail(err::Io{std::move(plain).error()});
  sql::stored::StoredReader list{std::span<const std::uint8_t>(*plain)};
  auto count = list.le<std::uint64_t>();
  if (!count) return fail(trie_codec_error(std::move(count).error()));
  // Every entry is read (and checked) before the set is built; each takes at least 16 bytes.
  std::vector<std::pair<KeySpan, std::uint64_t>> entries;
  entries.reserve(std::min<std::uint64_t>(*count, plain->size() / 16));
  bool rising = true;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto key_len = list.le<std::uint64_t>();
    if (!key_len) return fail(trie_codec_error(std::move(key_len).error()));
    auto key = list.take(*key_len);
    if (!key) return fail(trie_codec_error(std::move(key).error()));
    auto payload = list.le<std::uint64_t>();
    if (!payload) return fail(trie_codec_error(std::move(payload).error()));
    const KeySpan k(*key);
    rising = rising && (entries.empty() || std::ranges::lexicographical_compare(entries.back().first, k));
    entries.emplace_back(k, *payload);
  }
  if (rising) return from_rising(entries);
  // Written by this set in key order; any other list is taken one entry at a time, the last of a
  // repeated key kept.
  TrieKeys keys;
  for (const auto& [key, payload] : entries) keys.insert(key, payload);
  return keys;
}

}  // namespace tolvane::idx
