// TrieKeys: the editable key set of index-tree nodes (see engine/idx/trees/bkeys.h): one list of
// entries sorted by key (bytewise, a proper prefix first), each naming its key's bytes in one shared
// buffer. A node holds at most a few hundred keys, so a lookup is a binary search, an insert or a
// remove moves a few kilobytes of entries at most, and a copy, a decode and an encode are each one
// pass over two flat buffers: what a write that copies a node, changes a few keys and encodes it
// again pays for.
//
// Stored segment: the entry list [count:u64, (len:u64 key payload:u64)*] (little-endian) as one
// Snappy framing-format stream, preceded by the stream's length as a u64. A plain value with deep
// copies; thread-compatible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

  std::size_t len() const { return entries_.size(); }
  bool is_empty() const { return entries_.empty(); }
  // The heap bytes the set holds (its two buffers' room), for an owner that caps what it keeps.
  std::size_t memory_bytes() const { return bytes_.capacity() + entries_.capacity() * sizeof(Entry); }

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
  void unpack() {}
  static Result<TrieKeys> decode_from(sql::stored::StoredReader& in);
  Result<void> encode_into(sql::stored::StoredBytes& out) const;

  // key=>payload for each entry in key order, separated by ", "; keys shown as lossy UTF-8.
  std::string to_string() const;

  // Calls visit(KeySpan key, uint64 payload) for each entry in key order until it returns false.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Entry& e : entries_)
      if (!visit(key_of(e), e.payload)) return;
  }

  std::vector<KeyEntry> entries() const;

  friend bool operator==(const TrieKeys& a, const TrieKeys& b) { return a.entries() == b.entries(); }

 private:
  struct Entry {
    std::size_t at = 0;  // where the key's bytes start in bytes_
    std::size_t len = 0;
    std::uint64_t payload = 0;
  };
  KeySpan key_of(const Entry& e) const { return KeySpan(bytes_.data() + e.at, e.len); }
  // The first entry whose key is not below `key`.
  std::size_t lower_bound(KeySpan key) const;
  // The set rebuilt from entries [from, to) with only their own key bytes.
  TrieKeys slice(std::size_t from, std::size_t to) const;

  std::vector<std::uint8_t> bytes_;  // keys' bytes, in no order; removed keys leave theirs behind
  std::vector<Entry> entries_;       // sorted by key
  std::size_t dead_ = 0;             // bytes of bytes_ no entry names
};

}  // namespace tolvane::idx
