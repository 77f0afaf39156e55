// ContextValues: the named values that one execution context defines itself (not those of its
// parents): the session values, LET and SET parameters, the names a document step exposes.
//
// Each name is borrowed (a text that outlives the context, such as a fixed name) or owned; each
// value is borrowed (a Value held elsewhere that outlives the context, such as the current
// document, so adding it copies nothing) or owned by the map. Names compare byte for byte. A
// context holds a few names as a rule (a request's session values, a document step's $before and
// $after): the first kListLimit names are kept in a short list, searched in order, with no
// hashing and one allocation; later ones go into a hash map keyed with a hash whose key differs
// from map to map, so names chosen to collide cannot slow it. An entry never moves once it is in
// (a value found stays where it is while others are added). Nothing is allocated until the first
// insert.
//
// Ownership: released with the map, owned names and values only; borrowed ones are left to their
// owners. Threads: written only by the context's owner, before children read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/iam/session.h"

#include "engine/sql/value/value.h"

namespace tolvane::dbs {

class ContextKey {
 public:
  // `name` must outlive every context that holds it.
  static ContextKey borrowed(std::string_view name) { return ContextKey(name); }
  static ContextKey owned(std::string name) { return ContextKey(std::move(name)); }

  std::string_view text() const {
    return std::visit([](const auto& k) { return std::string_view(k); }, key_);
  }
  bool is_owned() const { return key_.index() == 1; }

 private:
  explicit ContextKey(std::string_view k) : key_(k) {}
  explicit ContextKey(std::string k) : key_(std::move(k)) {}
  std::variant<std::string_view, std::string> key_;
};

class ContextValue {
 public:
  // `value` must outlive every context that holds it.
  static ContextValue borrowed(const sql::Value& value) { return ContextValue(&value); }
  static ContextValue owned(sql::Value value) { return ContextValue(std::move(value)); }

  const sql::Value& get() const {
    if (const auto* p = std::get_if<const sql::Value*>(&value_)) return **p;
    return std::get<sql::Value>(value_);
  }
  bool is_owned() const { return value_.index() == 1; }

 private:
  explicit ContextValue(const sql::Value* v) : value_(v) {}
  explicit ContextValue(sql::Value v) : value_(std::move(v)) {}
  std::variant<const sql::Value*, sql::Value> value_;
};

class ContextValues {
 public:
  ContextValues() = default;
  ContextValues(ContextValues&&) noexcept = default;
  ContextValues& operator=(ContextValues&&) noexcept = default;
  ContextValues(const ContextValues&) = delete;
  ContextValues& operator=(const ContextValues&) = delete;

  // Puts the entry in; returns the value the same name had here before, if any (the name
  // already in the map stays).
  std::optional<ContextValue> insert(ContextKey key, ContextValue value);
  // The value of `name` in this map only.
  const sql::Value* find(std::string_view name) const;

  std::size_t size() const { return list_.size() + (map_ ? map_->size() : 0); }
  bool empty() const { return size() == 0; }

  // The most names kept in the list; the rest are hashed. The list's room is reserved in one
  // allocation, kept under the size the allocator serves from its per-thread cache.
  static constexpr std::size_t kListLimit = 6;

 private:
  struct Hash {
    using is_transparent = void;
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(std::string_view name) const;
    std::size_t operator()(const ContextKey& key) const { return (*this)(key.text()); }
  };
  struct Eq {
    using is_transparent = void;
    static std::string_view text(std::string_view s) { return s; }
    static std::string_view text(const ContextKey& k) { return k.text(); }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return text(a) == text(b);
    }
  };
  using Map = std::unordered_map<ContextKey, ContextValue, Hash, Eq>;
  using Entry = std::pair<ContextKey, ContextValue>;

  Entry* find_in_list(std::string_view name);

  std::vector<Entry> list_;  // the first kListLimit names, its room reserved at once
  std::optional<Map> map_;   // the later ones; made, with its own hash key, when the list is full
};

// SessionValues: the four query values of a session ("auth", "scope", "token", "session", as
// iam::Session::query_values makes them), kept for the next request of the same session.
//
//   dbs::SessionValues kept;                       // one per connection, beside its session
//   ds->process(std::move(query), session, vars, kept);
//
// Making them builds the "session" object anew each time; a connection's session changes seldom
// (USE, sign-in, authentication, invalidation) while it sends many requests. `of` compares the
// session's fields that the values are made of with those they were last made from, and makes
// them again only when one differs, so a request always sees the values of the session it runs
// for. A request's context borrows them: they must stay unchanged until that request is done.
//
// Threads: one owner, one request at a time (the router thread).
class SessionValues {
 public:
  using Values = std::array<std::pair<std::string_view, sql::Value>, 4>;

  // The query values of `session`, made again only when its fields differ from the last ones.
  const Values& of(const iam::Session& session);

 private:
  struct Made {
    iam::Session from;  // the fields the values were made of
    Values values;
  };
  std::optional<Made> made_;
};

}  // namespace tolvane::dbs
