// BKeys: what an index B-tree asks of the key set inside each node, byte-string keys in bytewise
// order (a proper prefix first) mapped to 64-bit payloads, and KeySplit, the two halves and the
// median of a full set. The forms are TrieKeys (engine/idx/trees/trie_keys.h) and FSTKeys
// (engine/idx/trees/fst_keys.h); the tree is written once against this concept.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::idx {

using KeyBytes = std::vector<std::uint8_t>;
using KeySpan = std::span<const std::uint8_t>;
using KeyEntry = std::pair<KeyBytes, std::uint64_t>;

template <class K>
struct KeySplit {
  K left;
  K right;
  std::uint64_t median_position = 0;  // how many keys went left
  KeyBytes median_key;
  std::uint64_t median_payload = 0;
};

template <class K>
concept BKeys = requires(K k, const K& c, KeySpan key, std::uint64_t payload, std::size_t position,
                         sql::stored::StoredReader& in, sql::stored::StoredBytes& out) {
  { c.len() } -> std::same_as<std::size_t>;
  { c.is_empty() } -> std::same_as<bool>;
  { c.get(key) } -> std::same_as<std::optional<std::uint64_t>>;
  { k.insert(key, payload) } -> std::same_as<std::optional<std::uint64_t>>;
  { k.append(std::move(k)) } -> std::same_as<void>;
  { k.remove(key) } -> std::same_as<std::optional<std::uint64_t>>;
  { std::move(k).split_keys() } -> std::same_as<Result<KeySplit<K>>>;
  { c.key_at(position) } -> std::same_as<std::optional<KeyBytes>>;
  { c.child_position(key) } -> std::same_as<std::size_t>;
  { c.first_entry() } -> std::same_as<std::optional<KeyEntry>>;
  { c.last_entry() } -> std::same_as<std::optional<KeyEntry>>;
  { k.to_map() } -> std::same_as<Result<void>>;
  { k.unpack() } -> std::same_as<void>;
  { K::decode_from(in) } -> std::same_as<Result<K>>;
  { c.encode_into(out) } -> std::same_as<Result<void>>;
  { c.to_string() } -> std::same_as<std::string>;
};

}  // namespace tolvane::idx
