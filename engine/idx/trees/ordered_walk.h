// The read operations every ordered key set answers the same way from its in-order walk
// (`for_each(visit)`, where `visit(key, payload)` returns false to stop): the trie and the
// transducer-backed set share them rather than each writing them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/idx/trees/bkeys.h"
#include "engine/util/debug_text.h"

namespace tolvane::idx::walk {

template <class Keys>
std::optional<KeyBytes> key_at(const Keys& keys, std::size_t position) {
  std::optional<KeyBytes> found;
  std::size_t i = 0;
  keys.for_each([&](KeySpan key, std::uint64_t) {
    if (i++ < position) return true;
    found.emplace(key.begin(), key.end());
    return false;
  });
  return found;
}

// How many keys sort before `key`.
template <class Keys>
std::size_t child_position(const Keys& keys, KeySpan key) {
  std::size_t passed = 0;
  keys.for_each([&](KeySpan k, std::uint64_t) {
    if (!std::lexicographical_compare(k.begin(), k.end(), key.begin(), key.end())) return false;
    ++passed;
    return true;
  });
  return passed;
}

template <class Keys>
std::optional<KeyEntry> first_entry(const Keys& keys) {
  std::optional<KeyEntry> found;
  keys.for_each([&](KeySpan key, std::uint64_t payload) {
    found.emplace(KeyBytes(key.begin(), key.end()), payload);
    return false;
  });
  return found;
}

template <class Keys>
std::optional<KeyEntry> last_entry(const Keys& keys) {
  std::optional<KeyEntry> found;
  keys.for_each([&](KeySpan key, std::uint64_t payload) {
    found.emplace(KeyBytes(key.begin(), key.end()), payload);
    return true;
  });
  return found;
}

template <class Keys>
std::vector<KeyEntry> entries(const Keys& keys) {
  std::vector<KeyEntry> out;
  keys.for_each([&](KeySpan key, std::uint64_t payload) {
    out.emplace_back(KeyBytes(key.begin(), key.end()), payload);
    return true;
  });
  return out;
}

// "key=>payload, …", keys shown as (lossy) UTF-8.
template <class Keys>
std::string text(const Keys& keys) {
  std::string out;
  keys.for_each([&](KeySpan key, std::uint64_t payload) {
    if (!out.empty()) out += ", ";
    out += util::utf8_lossy(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    out += "=>";
    out += std::to_string(payload);
    return true;
  });
  return out;
}

}  // namespace tolvane::idx::walk
