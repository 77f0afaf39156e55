/*
 * Keeps a key set in one of two forms, a compiled map or an editable trie, and switches between
 * them on demand. Changes go through editable(), which unpacks a map first; reads ask the form
 * that is there. to_map must run after the last change and before encode_into, which writes
 * nothing but a map. Maps built here and maps decoded both pass FstMap::accept before they become
 * the state.
 */
#include "engine/idx/trees/fst_keys.h"

#include <algorithm>
#include <cstring>

#include "engine/idx/trees/fst_builder.h"
#include "engine/idx/trees/ordered_walk.h"
#include "engine/util/debug_text.h"

namespace tolvane::idx {

namespace {

// Corrupt nodes become a CorruptedIndex and lose their text; a wrong size or version keeps the
// text accept wrote.
EngineError fst_refusal_error(FstMap::Refused refused) {
  if (refused.kind == FstMap::Refusal::Corrupt) return err::CorruptedIndex{"FSTKeys::decode_from"};
  return err::FstError{err::FstFailure::fst(std::move(refused.text))};
}


}  // namespace

TrieKeys& FSTKeys::editable() {
  if (const FstMap* m = map()) {
    // Built whole before it takes the map's place, so a refused allocation leaves the map.
    TrieKeys keys;
    m->for_each([&](KeySpan key, std::uint64_t payload) {
      keys.insert(key, payload);
      return true;
    });
    state_ = std::move(keys);
  }
  return std::get<TrieKeys>(state_);
}

std::size_t FSTKeys::len() const {
  if (const FstMap* m = map()) return static_cast<std::size_t>(m->len());
  return std::get<TrieKeys>(state_).len();
}

std::optional<std::uint64_t> FSTKeys::get(KeySpan key) const {
  if (const FstMap* m = map()) return m->get(key);
  return std::get<TrieKeys>(state_).get(key);
}

std::optional<std::uint64_t> FSTKeys::insert(KeySpan key, std::uint64_t payload) { return editable().insert(key, payload); }

std::optional<std::uint64_t> FSTKeys::remove(KeySpan key) { return editable().remove(key); }

// The empty check comes before editable(), which would otherwise unpack a compiled set for
// nothing.
void FSTKeys::append(FSTKeys other) {
  if (other.is_empty()) return;
  TrieKeys& keys = editable();
  if (const FstMap* m = other.map()) {
    // A key in both sets takes the payload from `other`: a=>1 here and a=>5 there leave a=>5.
    m->for_each([&](KeySpan key, std::uint64_t payload) {
      keys.insert(key, payload);
      return true;
    });
  } else {
    keys.append(std::move(std::get<TrieKeys>(other.state_)));
  }
}

Result<KeySplit<FSTKeys>> FSTKeys::split_keys() && {
  // Called for its effect on state_: the halves can only be moved out of a trie.
  editable();
  TrieKeys* keys = std::get_if<TrieKeys>(&state_);
  if (!keys) return fail(err::Unreachable{"BKeys/FSTKeys::split_keys"});
  auto split = TRY(std::move(*keys).split_keys());
  return KeySplit<FSTKeys>{FSTKeys(std::move(split.left)), FSTKeys(std::move(split.right)), split.median_position,
                           std::move(split.median_key), split.median_payload};
}

// An editable set answers positions from its trie's counts; a compiled one walks its map.
std::optional<KeyBytes> FSTKeys::key_at(std::size_t position) const {
  if (const auto* keys = std::get_if<TrieKeys>(&state_)) return keys->key_at(position);
  return walk::key_at(*this, position);
}

std::size_t FSTKeys::child_position(KeySpan key) const {
  if (const auto* keys = std::get_if<TrieKeys>(&state_)) return keys->child_position(key);
  return walk::child_position(*this, key);
}

std::optional<KeyEntry> FSTKeys::first_entry() const { return walk::first_entry(*this); }

std::optional<KeyEntry> FSTKeys::last_entry() const {
  if (const auto* keys = std::get_if<TrieKeys>(&state_)) return keys->last_entry();
  return walk::last_entry(*this);
}

std::vector<KeyEntry> FSTKeys::entries() const { return walk::entries(*this); }

std::string FSTKeys::to_string() const { return walk::text(*this); }

Result<void> FSTKeys::to_map() {
  if (is_compiled()) return {};
  FstBuilder builder(10240);
  std::optional<err::FstFailure> refused;
  // The builder accepts strictly ascending keys only. Its refusal is kept in `refused`, and the
  // false returned ends the walk.
  std::get<TrieKeys>(state_).for_each([&](KeySpan key, std::uint64_t payload) {
    auto added = builder.insert(key, payload);
    if (!added) refused = std::move(added).error();
    return added.has_value();
  });
  if (refused) return fail(err::FstError{std::move(*refused)});
  auto map = FstMap::accept(std::move(builder).finish());
  if (!map) return fail(fst_refusal_error(std::move(map).error()));
  // Assigned only once builder and accept have both succeeded, so a failure above leaves the trie
  // in place.
  state_ = std::move(*map);
  return {};
}

Result<void> FSTKeys::encode_into(sql::stored::StoredBytes& out) const {
  const FstMap* m = map();
  if (!m) return fail(err::BinaryCodec{err::BinaryCodecError::custom("bkeys.to_map() should be called prior serializing")});
  // The segment goes behind what `out` already holds, and the pointers are taken after resize,
  // which may move the buffer. A 39-byte map adds 47 bytes: 8 of length, then the map.
  const std::size_t at = out.size();
  const std::uint64_t length = m->bytes().size();
  out.resize(at + 8 + length);
  std::memcpy(out.data() + at, &length, 8);
  std::memcpy(out.data() + at + 8, m->bytes().data(), length);
  return {};
}

Result<FSTKeys> FSTKeys::decode_from(sql::stored::StoredReader& in) {
  auto length = in.le<std::uint64_t>();
  if (!length) return fail(err::BinaryCodec{std::move(length).error()});
  // The reader holds the input whole, so a length past its end fails before anything is reserved.
  auto bytes = in.take(*length);
  if (!bytes) return fail(err::BinaryCodec{std::move(bytes).error()});
  // The map owns its bytes, so they are copied out of the reader's input.
  auto map = FstMap::accept(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  if (!map) return fail(fst_refusal_error(std::move(map).error()));
  return FSTKeys(std::move(*map));
}

}  // namespace tolvane::idx
