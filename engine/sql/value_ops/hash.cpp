// Structural hashing over the field tables. What is fed, for every type unless it has its own rule:
// a variant's index as 8 bytes, then its payload; integers at their own width and flags as one
// byte (little-endian); an enumeration as 8 bytes; a text as its bytes and 0xFF; a list or map as
// its count (8 bytes) and its elements (a map entry is its key, then its value); an optional as 0
// or 1 (8 bytes) and then the payload; a record's fields in declaration order.
//
// Own rules, so that equal values feed equal streams: a number feeds the float it meets other
// numbers at (number_hash), a geometry coordinate its float with -0.0 as 0.0, a BM25 float its
// bits, a Regex its pattern text.
//
// Nested values, kinds, geometries, blocks and idioms go onto a list of pending work instead of
// being fed by recursion; the stream is still a function of the structure alone.
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/walk.h"

namespace tolvane::sql {
namespace {

using describe::IsArray;
using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsShared;
using describe::IsTuple;
using describe::IsVector;
using value_ops::kIsLayer;

template <class T>
inline constexpr bool kIsByteList = false;
template <class A>
inline constexpr bool kIsByteList<std::vector<std::uint8_t, A>> = true;
template <std::size_t N>
inline constexpr bool kIsByteList<std::array<std::uint8_t, N>> = true;

class HashWalker {
 public:
  explicit HashWalker(Hasher& hasher) : hasher_(hasher) {}

  template <class T>
  void hash(const T& x) {
    feed(x);
    while (!pending_.empty()) {
      const Pending p = pending_.back();
      pending_.pop_back();
      p.fn(*this, p.x);
    }
  }

 private:
  struct Pending {
    const void* x;
    void (*fn)(HashWalker&, const void*);
  };

  Hasher& hasher_;
  std::vector<Pending> pending_;

  template <class T>
  static void layer_fn(HashWalker& w, const void* x) {
    w.feed_inner(*static_cast<const T*>(x));
  }

  void bytes(std::span<const std::uint8_t> b) { hasher_.write(b); }
  void word(std::uint64_t v, std::size_t width) {
    std::uint8_t b[8];
    for (std::size_t i = 0; i < width; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    hasher_.write(std::span<const std::uint8_t>(b, width));
  }
  void u64(std::uint64_t v) { word(v, 8); }
  void text(std::string_view s) {
    bytes(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    static constexpr std::uint8_t kEnd = 0xFF;
    bytes(std::span(&kEnd, 1));
  }

  template <class T>
  void feed(const T& x) {
    if constexpr (kIsLayer<T>) {
      pending_.push_back({&x, &layer_fn<T>});
    } else {
      feed_inner(x);
    }
  }

  template <class T>
  void feed_inner(const T& x) {
    if constexpr (std::is_same_v<T, bool>) {
      word(x ? 1 : 0, 1);
    } else if constexpr (std::is_enum_v<T>) {
      u64(static_cast<std::uint64_t>(x));
    } else if constexpr (std::is_integral_v<T>) {
      word(static_cast<std::uint64_t>(x), sizeof(T));
    } else if constexpr (std::is_same_v<T, float>) {
      word(std::bit_cast<std::uint32_t>(x), 4);
    } else if constexpr (std::is_same_v<T, double>) {
      u64(std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x));
    } else if constexpr (std::is_same_v<T, std::string>) {
      text(x);
    } else if constexpr (std::is_same_v<T, Number>) {
      number_hash(x, hasher_);
    } else if constexpr (std::is_same_v<T, Regex>) {
      text(x.pattern());
    } else if constexpr (std::is_same_v<T, Value>) {
      u64(x.index());
      if (x.valueless_by_exception()) return;
      boost::mp11::mp_with_index<Value::kVariantCount>(
          x.index(), [&](auto i) { feed(std::get<i>(x.variant())); });
    } else if constexpr (IsBox<T>::value) {
      if (!x.empty()) feed(*x);
    } else if constexpr (IsShared<T>::value) {
      u64(x ? 1 : 0);
      if (x) feed(*x);
    } else if constexpr (kIsByteList<T>) {
      u64(x.size());
      bytes(x);
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
      u64(x.size());
      for (const auto& e : x) feed(e);
    } else if constexpr (IsOptional<T>::value) {
      u64(x ? 1 : 0);
      if (x) feed(*x);
    } else if constexpr (IsMap<T>::value) {
      u64(x.size());
      for (const auto& [k, v] : x) {
        feed(k);
        feed(v);
      }
    } else if constexpr (IsTuple<T>::value) {
      std::apply([&](const auto&... member) { (feed(member), ...); }, x);
    } else if constexpr (describe::Union<T>) {
      u64(x.index());
      if (x.valueless_by_exception()) return;
      const auto& v = describe::as_variant(x);
      std::visit(
          [&](const auto& payload) {
            using A = std::decay_t<decltype(payload)>;
            if constexpr (describe::Shaped<A>) {
              constexpr auto shape = describe::shape_of<A>();
              if constexpr (shape == describe::Shape::kArmRecord ||
                            shape == describe::Shape::kArmTuple) {
                feed_fields(payload);
              } else {
                feed(payload);
              }
            } else if constexpr (std::is_empty_v<A> && !describe::Described<A>) {
              // a unit alternative: its index says it all
            } else {
              feed(payload);
            }
          },
          v);
    } else if constexpr (describe::Described<T>) {
      feed_fields(x);
    } else if constexpr (std::is_empty_v<T>) {
      // a unit type
    } else {
      static_assert(sizeof(T) == 0, "a type reachable from Value has no hash rule");
    }
  }

  template <class T>
  void feed_fields(const T& x) {
    boost::mp11::mp_for_each<describe::Members<T>>([&](auto d) { feed(x.*d.pointer); });
  }
};

template <class T>
void hash_any(const T& x, Hasher& hasher) {
  HashWalker(hasher).hash(x);
}

}  // namespace

void value_hash(const Value& v, Hasher& hasher) { hash_any(v, hasher); }
void id_hash(const Id& id, Hasher& hasher) { hash_any(id, hasher); }
void id_bound_hash(const Bound& bound, Hasher& hasher) { hash_any(bound, hasher); }
void object_hash(const Object& o, Hasher& hasher) { hash_any(o, hasher); }
void geometry_hash(const Geometry& g, Hasher& hasher) { hash_any(g, hasher); }
void kind_hash(const Kind& k, Hasher& hasher) { hash_any(k, hasher); }
void operator_hash(const Operator& o, Hasher& hasher) { hash_any(o, hasher); }
void expression_hash(const Expression& e, Hasher& hasher) { hash_any(e, hasher); }
void part_hash(const Part& p, Hasher& hasher) { hash_any(p, hasher); }
void idiom_hash(const Idiom& i, Hasher& hasher) { hash_any(i, hasher); }
void idioms_hash(std::span<const Idiom> idioms, Hasher& hasher) {
  std::uint8_t count[8];
  for (std::size_t i = 0; i < 8; ++i) count[i] = static_cast<std::uint8_t>(idioms.size() >> (8 * i));
  hasher.write(count);
  idiom_slice_hash(idioms, hasher);
}
void idiom_slice_hash(std::span<const Idiom> idioms, Hasher& hasher) {
  for (const Idiom& i : idioms) hash_any(i, hasher);
}
void auth_hash(const iam::Auth& auth, Hasher& hasher) { hash_any(auth, hasher); }
void data_hash(const Data& d, Hasher& hasher) { hash_any(d, hasher); }
void permissions_hash(const Permissions& p, Hasher& hasher) { hash_any(p, hasher); }
void statement_hash(const Statement& s, Hasher& hasher) { hash_any(s, hasher); }

}  // namespace tolvane::sql
