// ContextValues: the named values that one execution context defines itself (not those of its
// parents): the session values, LET and SET parameters, the names a document step exposes.
//
// Each name is borrowed (a text that outlives the context, such as a fixed name) or owned; each
// value is borrowed (a Value held elsewhere that outlives the context, such as the current
// document, so adding it copies nothing) or owned by the map. Names compare byte for byte. The map
// hashes names with a keyed hash whose key differs from map to map, so names chosen to collide
// cannot slow it; it allocates nothing until the first insert.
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

  std::size_t size() const { return map_ ? map_->size() : 0; }
  bool empty() const { return size() == 0; }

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

  std::optional<Map> map_;  // made, with its own hash key, on the first insert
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
