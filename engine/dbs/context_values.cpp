#include "engine/dbs/context_values.h"

#include "engine/sql/stored/record_bytes.h"
#include "engine/util/random.h"
#include "engine/util/sip_hash.h"

namespace tolvane::dbs {

namespace {

// Each thread draws one random key and hands every new map a variant of it, so making a map
// costs no system call while no two maps share a key.
struct ThreadKeys {
  std::uint64_t k0 = util::random_u64();
  std::uint64_t k1 = util::random_u64();
};

std::pair<std::uint64_t, std::uint64_t> next_keys() {
  thread_local ThreadKeys keys;
  const std::uint64_t k0 = keys.k0++;
  return {k0, keys.k1};
}

// Value equality says 1 and 1.0 are equal; the values made of them are not the same, so the
// token and the scope record count as the same only when their stored bytes are.
bool same_value(const std::optional<sql::Value>& a, const std::optional<sql::Value>& b) {
  if (!a || !b) return !a && !b;
  auto x = sql::stored::document_to_stored_bytes(*a);
  auto y = sql::stored::document_to_stored_bytes(*b);
  return x && y && *x == *y;
}

// Every field Session::query_values reads; `auth` and `realtime` are not among them.
bool same_query_fields(const iam::Session& a, const iam::Session& b) {
  return a.exp == b.exp && a.ip == b.ip && a.or_ == b.or_ && a.id == b.id && a.ns == b.ns && a.db == b.db &&
         a.sc == b.sc && same_value(a.tk, b.tk) && same_value(a.sd, b.sd);
}

// The short list's entry of `name`, for the reading and the writing side alike.
template <class List>
auto* entry_named(List& list, std::string_view name) {
  for (auto& e : list) {
    if (e.first.text() == name) return &e;
  }
  return static_cast<decltype(list.data())>(nullptr);
}

}  // namespace

std::size_t ContextValues::Hash::operator()(std::string_view name) const {
  return static_cast<std::size_t>(util::sip_hash13(k0, k1, name));
}

ContextValues::Entry* ContextValues::find_in_list(std::string_view name) { return entry_named(list_, name); }

std::optional<ContextValue> ContextValues::insert(ContextKey key, ContextValue value) {
  const std::string_view name = key.text();
  if (Entry* e = find_in_list(name)) {
    std::optional<ContextValue> previous(std::move(e->second));
    e->second = std::move(value);
    return previous;
  }
  if (!map_ && list_.size() < kListLimit) {
    if (list_.empty()) list_.reserve(kListLimit);  // never grows again: entries stay put
    list_.emplace_back(std::move(key), std::move(value));
    return std::nullopt;
  }
  if (!map_) {
    const auto [k0, k1] = next_keys();
    map_.emplace(0, Hash{k0, k1});
  }
  if (auto it = map_->find(name); it != map_->end()) {
    std::optional<ContextValue> previous(std::move(it->second));
    it->second = std::move(value);
    return previous;
  }
  map_->emplace(std::move(key), std::move(value));
  return std::nullopt;
}

const sql::Value* ContextValues::find(std::string_view name) const {
  if (const Entry* e = entry_named(list_, name)) return &e->second.get();
  if (!map_) return nullptr;
  auto it = map_->find(name);
  return it == map_->end() ? nullptr : &it->second.get();
}

const SessionValues::Values& SessionValues::of(const iam::Session& session) {
  if (!made_ || !same_query_fields(made_->from, session)) made_.emplace(Made{session, session.query_values()});
  return made_->values;
}

}  // namespace tolvane::dbs
