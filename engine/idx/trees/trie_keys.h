// TrieKeys: the editable key set of index-tree nodes (see engine/idx/trees/bkeys.h), a radix trie
// branching on the 4-bit halves of key bytes (high half first) with shared runs of halves kept on
// one edge, so a walk visits keys in order and a lookup costs the key's length. Each node counts the
// keys below it, so a key's position and the key at a position cost its length too.
//
// Stored segment: the entry list [count:u64, (len:u64 key payload:u64)*] (little-endian) as one
// Snappy framing-format stream, preceded by the stream's length as a u64. A plain value with deep
// copies; thread-compatible.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/idx/trees/bkeys.h"

namespace tolvane::idx {

class TrieKeys {
 public:
  TrieKeys();
  TrieKeys(const TrieKeys& other);
  TrieKeys& operator=(const TrieKeys& other);
  TrieKeys(TrieKeys&&) noexcept;
  TrieKeys& operator=(TrieKeys&&) noexcept;
  ~TrieKeys();

  std::size_t len() const { return len_; }
  bool is_empty() const { return len_ == 0; }

  std::optional<std::uint64_t> get(KeySpan key) const;
  // The previous payload of the key, if it was present.
  std::optional<std::uint64_t> insert(KeySpan key, std::uint64_t payload);
  // Every pair of `other`; a key present in both keeps `other`'s payload.
  void append(TrieKeys other);
  std::optional<std::uint64_t> remove(KeySpan key);
  // The first len/2 keys left, the next one the median, the rest right. Unreachable when empty.
  Result<KeySplit<TrieKeys>> split_keys() &&;

  std::optional<KeyBytes> key_at(std::size_t position) const;
  // How many keys order strictly before `key`.
  std::size_t child_position(KeySpan key) const;
  std::optional<KeyEntry> first_entry() const;
  std::optional<KeyEntry> last_entry() const;

  Result<void> to_map() { return {}; }
  static Result<TrieKeys> decode_from(sql::stored::StoredReader& in);
  Result<void> encode_into(sql::stored::StoredBytes& out) const;

  // key=>payload for each entry in key order, separated by ", "; keys shown as lossy UTF-8.
  std::string to_string() const;

  // Calls visit(KeySpan key, uint64 payload) for each entry in key order until it returns false.
  template <class Visit>
  void for_each(Visit&& visit) const {
    KeyBytes scratch;
    walk([&](const std::string& halves, std::uint64_t payload) {
      scratch.resize(halves.size() / 2);
      for (std::size_t i = 0; i < scratch.size(); ++i)
        scratch[i] = static_cast<std::uint8_t>(halves[2 * i] << 4 | halves[2 * i + 1]);
      return visit(KeySpan(scratch), payload);
    });
  }

  std::vector<KeyEntry> entries() const;

  friend bool operator==(const TrieKeys& a, const TrieKeys& b) { return a.entries() == b.entries(); }

 private:
  struct Node;
  // The entry at `position` in key order, found by the subtree counts.
  std::optional<KeyEntry> entry_at(std::size_t position) const;
  // Visits each entry's key as its string of half-bytes (each 0 to 15); false from visit stops.
  void walk(const std::function<bool(const std::string&, std::uint64_t)>& visit) const;
  // The set of `entries`, keys in strictly rising order, built without a walk from the root for
  // each key (a stored node's keys come so).
  static TrieKeys from_rising(std::span<const std::pair<KeySpan, std::uint64_t>> entries);

  std::unique_ptr<Node> root_;
  std::size_t len_ = 0;
};

}  // namespace tolvane::idx
