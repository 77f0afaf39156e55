// FSTKeys: the key set of the full-text terms tree (see engine/idx/trees/bkeys.h). At rest it is a
// compiled FstMap, searched in place; the first change (or unpack) turns it into an editable
// TrieKeys, and to_map compiles it back before its node is stored. Which state a set is in never
// changes an answer.
//
// Stored segment: the map's length as a u64 (little-endian), then the map bytes; only a compiled
// set is written, and a decoded set is compiled. A plain value; thread-compatible.
#pragma once

#include <variant>

#include "engine/idx/trees/bkeys.h"
#include "engine/idx/trees/fst_map.h"
#include "engine/idx/trees/trie_keys.h"

namespace tolvane::idx {

class FSTKeys {
 public:
  FSTKeys() = default;  // empty and editable
  explicit FSTKeys(TrieKeys keys) : state_(std::move(keys)) {}

  bool is_compiled() const { return std::holds_alternative<FstMap>(state_); }
  // The map of a compiled set; nothing when editable.
  const FstMap* map() const { return std::get_if<FstMap>(&state_); }

  std::size_t len() const;
  bool is_empty() const { return len() == 0; }

  std::optional<std::uint64_t> get(KeySpan key) const;
  std::optional<std::uint64_t> insert(KeySpan key, std::uint64_t payload);
  // An empty `other` changes nothing (a compiled set stays compiled).
  void append(FSTKeys other);
  std::optional<std::uint64_t> remove(KeySpan key);
  // Both halves come back editable. Unreachable when empty.
  Result<KeySplit<FSTKeys>> split_keys() &&;

  std::optional<KeyBytes> key_at(std::size_t position) const;
  std::size_t child_position(KeySpan key) const;
  std::optional<KeyEntry> first_entry() const;
  std::optional<KeyEntry> last_entry() const;

  // Compiles an editable set; a compiled one is left as it is.
  Result<void> to_map();
  // Makes a compiled set editable, its answers the same: a compiled set finds a key's position
  // only by walking its map from the start, an editable one by halving. For a writer that goes
  // down through a node many times between two write-outs (an inner node of the terms tree),
  // once. Nothing changes when the allocation is refused.
  void unpack() { editable(); }
  static Result<FSTKeys> decode_from(sql::stored::StoredReader& in);
  // Fails (BinaryCodec) for a set not compiled since its last change.
  Result<void> encode_into(sql::stored::StoredBytes& out) const;

  std::string to_string() const;

  template <class Visit>
  void for_each(Visit&& visit) const {
    std::visit([&](const auto& s) { s.for_each(visit); }, state_);
  }
  std::vector<KeyEntry> entries() const;

  friend bool operator==(const FSTKeys& a, const FSTKeys& b) { return a.entries() == b.entries(); }

 private:
  explicit FSTKeys(FstMap map) : state_(std::move(map)) {}
  TrieKeys& editable();

  std::variant<TrieKeys, FstMap> state_;
};

}  // namespace tolvane::idx
