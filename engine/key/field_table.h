// Field tables of the storage keys: each key kind lists its fields once, in key order, in
// `static constexpr auto kFields`, beside its category `kCategory`; its encoding, its listing range
// and (decode.h) its decoding all walk that one list.
//
//   lit("!tb")          constant bytes (separators, markers): written as they are, skipped on reading
//   sep(&K::sep, i)     a separator the record keeps, for kinds whose decoders hand back what they met
//   name(&K::tb)        a name, then 0x00
//   u32(&K::ns)  u64(&K::ts)  opt_u64(&K::node_id)     numbers big-endian (opt: 0x00 | 0x01 u64)
//   uuid(&K::nd)        16 raw bytes           stamp(&K::vs)     10 raw bytes
//   id(&K::id)          a record Id, ordered   opt_id(&K::id)    null: 0x00, else 0x01 Id
//   dir(&K::eg)         a Dir as u32 BE        values(&K::fd)    index field values, then 0x01
//   cut                 where the kind's listing range begins
//
// The fields before `cut` are the same for every key of one owner, so a kind's keys under one
// owner lie in [range_begin(k), range_end(k)): those fields, then 0x00 or 0xFF (every field after
// them starts below 0xFF). Only the leading fields of `k` are read for a range, so a record holding
// just the owner's names will do: range_begin(with_names<DatabaseTable>(ns, db)).
//
// Adding a key kind is one row: the record, its category and its field list; `encode()` is
// `encode_key(*this)`, defined in the kind's own source, so that the writer of its fields is
// compiled once rather than in every file that makes a key. Plain constexpr data and templates;
// any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/key/key_writer.h"
#include "engine/key/kv.h"

namespace tolvane::key::field {

// Constant bytes.
struct Lit {
  std::string_view bytes;
};

// The start of the listing range.
struct Cut {};
inline constexpr Cut cut{};

// Separator i of the record's own separator array.
template <class K, std::size_t N>
struct Sep {
  std::array<std::uint8_t, N> K::*m;
  std::size_t i;
};

enum class Form : std::uint8_t { Name, U32, U64, OptU64, Uuid, Stamp, Id, OptId, Dir, Values };

// A field held in member `m` of the record, written in form F.
template <Form F, class K, class M>
struct Member {
  static constexpr Form kForm = F;
  M K::*m;
};

constexpr Lit lit(std::string_view bytes) { return Lit{bytes}; }

template <class K, std::size_t N>
constexpr Sep<K, N> sep(std::array<std::uint8_t, N> K::*m, std::size_t i) {
  return {m, i};
}

template <class K>
constexpr auto name(std::string_view K::*m) { return Member<Form::Name, K, std::string_view>{m}; }
template <class K>
constexpr auto u32(std::uint32_t K::*m) { return Member<Form::U32, K, std::uint32_t>{m}; }
template <class K>
constexpr auto u64(std::uint64_t K::*m) { return Member<Form::U64, K, std::uint64_t>{m}; }
template <class K>
constexpr auto opt_u64(std::optional<std::uint64_t> K::*m) {
  return Member<Form::OptU64, K, std::optional<std::uint64_t>>{m};
}
template <class K, class M>
constexpr auto uuid(M K::*m) { return Member<Form::Uuid, K, M>{m}; }
template <class K, class M>
constexpr auto stamp(M K::*m) { return Member<Form::Stamp, K, M>{m}; }
template <class K, class M>
constexpr auto id(M K::*m) { return Member<Form::Id, K, M>{m}; }
template <class K, class M>
constexpr auto opt_id(M K::*m) { return Member<Form::OptId, K, M>{m}; }
template <class K, class M>
constexpr auto dir(M K::*m) { return Member<Form::Dir, K, M>{m}; }
template <class K, class M>
constexpr auto values(M K::*m) { return Member<Form::Values, K, M>{m}; }

// Fields and groups of fields (tuples) flattened into one table.
template <class T>
constexpr auto flat(T f) { return std::tuple<T>(f); }
template <class... T>
constexpr auto flat(std::tuple<T...> group) { return group; }
template <class... F>
constexpr auto fields(F... f) { return std::tuple_cat(flat(f)...); }

// The common heads: "/" "*" ns, then "*" db, then "*" tb, then "+" ix.
template <class K>
constexpr auto ns_head(std::string_view K::*ns) {
  return std::tuple(lit("/"), lit("*"), name(ns));
}
template <class K>
constexpr auto db_head(std::string_view K::*ns, std::string_view K::*db) {
  return std::tuple_cat(ns_head(ns), std::tuple(lit("*"), name(db)));
}
template <class K>
constexpr auto tb_head(std::string_view K::*ns, std::string_view K::*db, std::string_view K::*tb) {
  return std::tuple_cat(db_head(ns, db), std::tuple(lit("*"), name(tb)));
}
template <class K>
constexpr auto ix_head(std::string_view K::*ns, std::string_view K::*db, std::string_view K::*tb,
                       std::string_view K::*ix) {
  return std::tuple_cat(tb_head(ns, db, tb), std::tuple(lit("+"), name(ix)));
}

template <class T>
inline constexpr bool is_cut = std::is_same_v<std::remove_cvref_t<T>, Cut>;

// The position of `cut` in K's table (the table's size when it has none).
template <class K>
constexpr std::size_t cut_index() {
  using Table = std::remove_cvref_t<decltype(K::kFields)>;
  constexpr std::size_t n = std::tuple_size_v<Table>;
  constexpr auto cuts = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, n + 1>{is_cut<std::tuple_element_t<I, Table>>..., true};
  }(std::make_index_sequence<n>{});
  std::size_t at = 0;
  while (!cuts[at]) ++at;
  return at;
}

// How many name fields K's table has.
template <class K>
constexpr std::size_t name_count() {
  return std::apply(
      [](const auto&... f) {
        return (std::size_t{0} + ... + [](const auto& one) {
          using F = std::remove_cvref_t<decltype(one)>;
          if constexpr (requires { F::kForm; }) return F::kForm == Form::Name ? 1u : 0u;
          return 0u;
        }(f));
      },
      K::kFields);
}

template <class K>
inline constexpr bool has_cut = cut_index<K>() < std::tuple_size_v<std::remove_cvref_t<decltype(K::kFields)>>;

template <class K, class F>
void write_one(KeyWriter& w, const K& k, const F& f) {
  if constexpr (std::is_same_v<F, Lit>) {
    w.marker(f.bytes);
  } else if constexpr (std::is_same_v<F, Cut>) {
  } else if constexpr (requires { f.i; }) {
    w.byte((k.*f.m)[f.i]);
  } else {
    const auto& v = k.*f.m;
    if constexpr (F::kForm == Form::Name) w.name(v);
    else if constexpr (F::kForm == Form::U32) w.u32(v);
    else if constexpr (F::kForm == Form::U64) w.u64(v);
    else if constexpr (F::kForm == Form::OptU64) w.opt_u64(v);
    else if constexpr (F::kForm == Form::Uuid) w.fixed(v.bytes);
    else if constexpr (F::kForm == Form::Stamp) w.fixed(v);
    else if constexpr (F::kForm == Form::Id) w.id(v);
    else if constexpr (F::kForm == Form::OptId) w.opt_id(v);
    else if constexpr (F::kForm == Form::Dir) w.dir(v);
    else w.values(v);
  }
}

// The first `count` fields of k's table.
template <class K>
KeyWriter write_fields(const K& k, std::size_t count) {
  KeyWriter w;
  std::size_t n = 0;
  std::apply([&](const auto&... f) { ((n++ < count ? write_one(w, k, f) : void()), ...); }, K::kFields);
  return w;
}

}  // namespace tolvane::key::field

namespace tolvane::key {

// A record of kind K whose first name fields, in table order, hold `names`; everything else at its
// default. The owner of a listing, or a definition's key from its names: with_names<DatabaseTable>(ns, db).
template <class K, class... S>
  requires(sizeof...(S) <= field::name_count<K>())
K with_names(const S&... names) {
  const std::array<std::string_view, sizeof...(S)> given{std::string_view(names)...};
  K k{};
  std::size_t next = 0;
  auto take = [&]<class F>(const F& f) {
    if constexpr (requires { F::kForm; }) {
      if constexpr (F::kForm == field::Form::Name) {
        if (next < given.size()) k.*f.m = given[next++];
      }
    }
  };
  std::apply([&](const auto&... f) { (take(f), ...); }, K::kFields);
  return k;
}

// The key of record k, or Encode (a name the key cannot hold, an Id or Value it cannot write).
template <class K>
Result<Key> encode_key(const K& k) {
  return field::write_fields(k, std::tuple_size_v<std::remove_cvref_t<decltype(K::kFields)>>).finish();
}

// The fields before `cut`, left open for the caller to continue (sub-ranges, timestamps).
template <class K>
  requires field::has_cut<K>
KeyWriter range_head(const K& owner) {
  return field::write_fields(owner, field::cut_index<K>());
}

template <class K>
  requires field::has_cut<K>
Result<Key> range_begin(const K& owner) {
  return range_head(owner).byte(kRangeStart).finish();
}

template <class K>
  requires field::has_cut<K>
Result<Key> range_end(const K& owner) {
  return range_head(owner).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
