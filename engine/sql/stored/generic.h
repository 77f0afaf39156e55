// The stored (revisioned) codec, derived once from the field tables. Heavy: include it only from
// the codec's own sources; everyone else uses revisioned.h.
//
// Grammar (every multi-byte number little-endian; varint as in varint.h):
//   record      := revision:varint field*              fields in declared order
//   enumeration := revision:varint index:varint field*  the fields of the chosen variant
//   bool := 0x00 | 0x01          u8 := byte           u16 u32 u64 := varint (narrowed on reading)
//   i64 := zigzag varint         f32 f64 := 4 | 8 bytes IEEE 754
//   text := len:varint utf8[len]                       list<T> := count:varint T[count]
//   map<text,T> := count:varint (text T)[count]        ascending key order; a later duplicate wins
//   option<T> := 0x00 | 0x01 T                          tuple := its members, nothing between
//   box<T> := T                  byte array[N] := N bytes
//   bound<Id> := varint 0 (Unbounded) | 1 Id (Included) | 2 Id (Excluded)
//   decimal := flags:u32 lo:u32 mid:u32 hi:u32
// Types with their own rule: Duration (nanos carried into secs on reading), Datetime (checked to
// be a real instant), Regex (its pattern, taken from the regex cache on reading), Geometry (points, lines and
// polygons carry no revision).
//
// A revision is the type's current one (1, or 2 for six statements and the two index parameter
// records); a reader accepts 1 up to it and leaves the fields that later revisions added at their
// defaults. Types with their own layout: ChangeFeed (a bare duration), MTreeParams (revision 1
// held the retired Distance1). The revision is checked
// before an enumeration's variant index is read. Unknown revisions and indexes fail with
// "Unknown '<type>' variant <n>.".
//
// Counts and lengths come from the input and are never trusted for memory: a text must fit what
// is left, and a list reserves at most as many elements as bytes remain (and at most 1 MiB).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "engine/err/result.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/varint.h"
#include "engine/sql/stored/writer.h"
#include "engine/sql/value/regex_cache.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored::detail {

// Revisions: every type is at 1 but these six statements, which gained `only` (and the live
// statement its `session`) in revision 2.
template <class T>
inline constexpr std::uint16_t kRevision = 1;
template <>
inline constexpr std::uint16_t kRevision<CreateStatement> = 2;
template <>
inline constexpr std::uint16_t kRevision<UpdateStatement> = 2;
template <>
inline constexpr std::uint16_t kRevision<DeleteStatement> = 2;
template <>
inline constexpr std::uint16_t kRevision<RelateStatement> = 2;
template <>
inline constexpr std::uint16_t kRevision<SelectStatement> = 2;
template <>
inline constexpr std::uint16_t kRevision<LiveStatement> = 2;
// The full-text and vector index parameters gained their cache sizes (and the vector index its
// new distance enumeration) in revision 2.
template <>
inline constexpr std::uint16_t kRevision<SearchParams> = 2;
template <>
inline constexpr std::uint16_t kRevision<MTreeParams> = 2;

// The revision that added a field.
template <class T>
constexpr std::uint16_t field_since(std::string_view field) {
  if constexpr (std::is_same_v<T, LiveStatement>) {
    return field == "session" ? 2 : 1;
  } else if constexpr (std::is_same_v<T, SearchParams>) {
    return field.ends_with("_cache") ? 2 : 1;
  } else if constexpr (kRevision<T> == 2) {
    return field == "only" ? 2 : 1;
  } else {
    return 1;
  }
}

// The names of the plain enumerations in the reader's texts.
template <class E>
constexpr std::string_view enum_type_name() {
  if constexpr (std::is_same_v<E, Gen>) return "Gen";
  else if constexpr (std::is_same_v<E, Dir>) return "Dir";
  else if constexpr (std::is_same_v<E, Constant>) return "Constant";
  else if constexpr (std::is_same_v<E, Algorithm>) return "Algorithm";
  else if constexpr (std::is_same_v<E, Tokenizer>) return "Tokenizer";
  else if constexpr (std::is_same_v<E, Language>) return "Language";
  else if constexpr (std::is_same_v<E, VectorType>) return "VectorType";
  else if constexpr (std::is_same_v<E, iam::Role>) return "Role";
  else if constexpr (std::is_same_v<E, iam::ResourceKind>) return "ResourceKind";
  else static_assert(sizeof(E) == 0, "an enumeration without a stored name");
}

template <class E>
inline constexpr std::size_t kEnumCount = boost::mp11::mp_size<boost::describe::describe_enumerators<E>>::value;

// Reservations for counts read from the input: never more elements than bytes remain (each
// element takes at least one), never more than 1 MiB.
inline constexpr std::size_t kReserveBytes = std::size_t{1} << 20;
template <class T>
std::size_t reservation(std::uint64_t count, const StoredReader& in) {
  std::uint64_t cap = std::min<std::uint64_t>(in.remaining(), kReserveBytes / sizeof(T));
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, cap));
}

// The failure half of `de`, out of line so that the success half inlines into every reader.
template <class T>
[[gnu::noinline]] RevisionResult<T> de_failure(err::BinaryCodecError e) {
  return std::unexpected(revision_deserialize_error(std::move(e)));
}

template <class T>
[[gnu::always_inline]] inline RevisionResult<T> de(CodecResult<T> r) {
  if (r) [[likely]]
    return std::move(*r);
  return de_failure<T>(std::move(r).error());
}

template <class T>
struct IsBound : std::is_same<T, Bound> {};

inline constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
inline constexpr std::int64_t kFirstDay = days_from_civil(-262143, 1, 1);
inline constexpr std::int64_t kLastDay = days_from_civil(262142, 12, 31);

inline bool valid_instant(std::int64_t secs, std::uint32_t nanos) {
  std::int64_t day = secs / 86400;
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --day;
  }
  if (day < kFirstDay || day > kLastDay) return false;
  if (nanos >= 2 * kNanosPerSecond) return false;
  if (nanos >= kNanosPerSecond && sod % 60 != 59) return false;
  return true;
}

class Codec {
 public:
  // --- writing -------------------------------------------------------------------------------

  template <class T>
  static RevisionResult<void> write(const T& x, StoredWriter& w) {
    if constexpr (std::is_same_v<T, bool>) {
      w.byte(x ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      w.byte(x);
    } else if constexpr (std::is_floating_point_v<T>) {
      static_assert(sizeof(T) == 4 || sizeof(T) == 8);
      w.le(x);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
      varint_write(x, w.bytes());
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      zigzag_write(x, w.bytes());
    } else if constexpr (std::is_same_v<T, std::string>) {
      varint_write(x.size(), w.bytes());
      w.raw(std::string_view(x));
    } else if constexpr (std::is_same_v<T, Decimal>) {
      w.raw(x.to_bytes());
    } else if constexpr (std::is_same_v<T, Regex>) {
      return revisioned<Regex>(w, [&]() -> RevisionResult<void> { return write(x.pattern(), w); });
    } else if constexpr (std::is_same_v<T, Geometry>) {
      return write_geometry(x, w);
    } else if constexpr (IsBound<T>::value) {
      return write_bound(x, w);
    } else if constexpr (describe::IsBox<T>::value) {
      return write(*x, w);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      varint_write(x.size(), w.bytes());
      w.raw(std::span<const std::uint8_t>(x));
    } else if constexpr (describe::IsVector<T>::value) {
      varint_write(x.size(), w.bytes());
      for (const auto& e : x) TRY(write(e, w));
    } else if constexpr (describe::IsArray<T>::value) {
      for (const auto& e : x) TRY(write(e, w));
    } else if constexpr (describe::IsOptional<T>::value) {
      if (!x) {
        w.byte(0);
      } else {
        w.byte(1);
        return write(*x, w);
      }
    } else if constexpr (describe::IsMap<T>::value) {
      varint_write(x.size(), w.bytes());
      for (const auto& [k, v] : x) {
        TRY(write(k, w));
        TRY(write(v, w));
      }
    } else if constexpr (describe::IsTuple<T>::value) {
      RevisionResult<void> res;
      std::apply([&](const auto&... m) { ((res = res ? write(m, w) : res), ...); }, x);
      return res;
    } else if constexpr (describe::DescribedEnum<T>) {
      return revisioned<T>(w, [&]() -> RevisionResult<void> {
        varint_write(static_cast<std::uint64_t>(x), w.bytes());
        return {};
      });
    } else if constexpr (describe::Union<T>) {
      return revisioned<T>(w, [&]() -> RevisionResult<void> {
        const auto& v = describe::as_variant(x);
        varint_write(v.index(), w.bytes());
        return std::visit([&](const auto& a) { return write_alternative(a, w); }, v);
      });
    } else if constexpr (std::is_same_v<T, ChangeFeed>) {
      return write_changefeed(x, w);
    } else if constexpr (std::is_same_v<T, MTreeParams>) {
      return write_mtree_params(x, w);
    } else if constexpr (describe::Shaped<T>) {
      return revisioned<T>(w, [&]() { return write_fields(x, w); });
    } else {
      static_assert(sizeof(T) == 0, "a type without a stored form");
    }
    return {};
  }

  // --- reading -------------------------------------------------------------------------------

  template <class T>
  static RevisionResult<void> read(StoredReader& r, T& x) {
    if constexpr (std::is_same_v<T, bool>) {
      std::uint8_t b = TRY(de(r.byte()));
      if (b > 1) {
        return std::unexpected(
            revision_deserialize_error(err::BinaryCodecError{err::BinaryCodecError::InvalidBoolEncoding{b}}));
      }
      x = b == 1;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      x = TRY(de(r.byte()));
    } else if constexpr (std::is_floating_point_v<T>) {
      x = TRY(de(r.le<T>()));
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
      x = TRY(de(narrow_u16(TRY(de(varint_read(r))))));
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      x = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      x = TRY(de(varint_read(r)));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      x = TRY(de(zigzag_read(r)));
    } else if constexpr (std::is_same_v<T, std::string>) {
      return read_text(r, x);
    } else if constexpr (std::is_same_v<T, Decimal>) {
      auto bytes = r.take(Decimal::kStoredSize);
      if (!bytes) return std::unexpected(fixed_array_eof_error());
      x = Decimal::from_bytes(bytes->template first<Decimal::kStoredSize>());
    } else if constexpr (std::is_same_v<T, Duration>) {
      return read_duration(r, x);
    } else if constexpr (std::is_same_v<T, Datetime>) {
      return read_datetime(r, x);
    } else if constexpr (std::is_same_v<T, Geometry>) {
      return read_geometry(r, x);
    } else if constexpr (IsBound<T>::value) {
      return read_bound(r, x);
    } else if constexpr (describe::IsBox<T>::value) {
      return read(r, *x);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      std::uint64_t n = TRY(de(varint_read(r)));
      auto bytes = TRY(de(r.take(n)));
      x.assign(bytes.begin(), bytes.end());
    } else if constexpr (describe::IsVector<T>::value) {
      std::uint64_t n = TRY(de(varint_read(r)));
      x.clear();
      x.reserve(reservation<typename T::value_type>(n, r));
      for (std::uint64_t i = 0; i < n; ++i) TRY(read(r, x.emplace_back()));
    } else if constexpr (describe::IsArray<T>::value) {
      static_assert(std::is_same_v<typename T::value_type, std::uint8_t>, "only byte arrays have a fixed size");
      auto bytes = r.take(x.size());
      if (!bytes) return std::unexpected(fixed_array_eof_error());
      std::copy(bytes->begin(), bytes->end(), x.begin());
    } else if constexpr (describe::IsOptional<T>::value) {
      std::uint8_t tag = TRY(de(r.byte()));
      if (tag == 0) {
        x.reset();
      } else if (tag == 1) {
        return read(r, x.emplace());
      } else {
        return std::unexpected(invalid_option_error(tag));
      }
    } else if constexpr (describe::IsMap<T>::value) {
      std::uint64_t n = TRY(de(varint_read(r)));
      x.clear();
      for (std::uint64_t i = 0; i < n; ++i) {
        typename T::key_type k;
        TRY(read(r, k));
        // Keys come in order, so the end is the place; a new entry's value is read where it lives.
        const std::size_t before = x.size();
        auto at = x.try_emplace(x.end(), std::move(k));
        if (x.size() != before) {
          TRY(read(r, at->second));
        } else {  // a repeated key: the later value wins
          typename T::mapped_type v;
          TRY(read(r, v));
          at->second = std::move(v);
        }
      }
    } else if constexpr (describe::IsTuple<T>::value) {
      RevisionResult<void> res;
      std::apply([&](auto&... m) { ((res = res ? read(r, m) : res), ...); }, x);
      return res;
    } else if constexpr (describe::DescribedEnum<T>) {
      return read_revisioned<T>(r, enum_type_name<T>(), [&](std::uint16_t) -> RevisionResult<void> {
        std::uint32_t i = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
        if (i >= kEnumCount<T>) return std::unexpected(unknown_variant_error(enum_type_name<T>(), i));
        x = static_cast<T>(i);
        return {};
      });
    } else if constexpr (describe::Union<T>) {
      return read_union(r, x);
    } else if constexpr (std::is_same_v<T, ChangeFeed>) {
      return read_changefeed(r, x);
    } else if constexpr (std::is_same_v<T, MTreeParams>) {
      return read_mtree_params(r, x);
    } else if constexpr (describe::Shaped<T>) {
      return read_revisioned<T>(r, describe::type_name<T>(),
                                [&](std::uint16_t rev) { return read_fields(r, x, rev); });
    } else {
      static_assert(sizeof(T) == 0, "a type without a stored form");
    }
    return {};
  }

  static RevisionResult<Regex> read_regex(StoredReader& r) {
    std::optional<Regex> out;
    TRY(read_revisioned<Regex>(r, "Regex", [&](std::uint16_t) -> RevisionResult<void> {
      std::string pattern;
      TRY(read_text(r, pattern));
      auto compiled = regex_from_pattern(pattern);
      if (!compiled) return std::unexpected(err::RevisionError::deserialize("invalid regex"));
      out = std::move(*compiled);
      return {};
    }));
    return std::move(*out);
  }

  // Line strings (polygon interiors, multi-lines): the count, then each line's points.
  static void write_lines(const std::vector<geo::Line>& lines, StoredWriter& w) {
    varint_write(lines.size(), w.bytes());
    for (const auto& l : lines) write_points(l.points, w);
  }

 private:
  // Opens a revisioned record: nesting check, then the revision.
  template <class T, class F>
  static RevisionResult<void> revisioned(StoredWriter& w, F&& body) {
    if (!w.enter()) return std::unexpected(nesting_write_error());
    varint_write(kRevision<T>, w.bytes());
    auto res = body();
    w.leave();
    return res;
  }

  template <class T, class F>
  static RevisionResult<void> read_revisioned(StoredReader& r, std::string_view name, F&& body) {
    if (!r.enter()) return std::unexpected(nesting_read_error());
    auto res = [&]() -> RevisionResult<void> {
      std::uint16_t rev = TRY(de(narrow_u16(TRY(de(varint_read(r))))));
      if (rev < 1 || rev > kRevision<T>) return std::unexpected(unknown_variant_error(name, rev));
      return body(rev);
    }();
    r.leave();
    return res;
  }

  template <class T>
  static RevisionResult<void> write_fields(const T& x, StoredWriter& w) {
    RevisionResult<void> res;
    boost::mp11::mp_for_each<describe::Members<T>>([&](auto d) {
      if (res) res = write(x.*d.pointer, w);
    });
    return res;
  }

  template <class T>
  static RevisionResult<void> read_fields(StoredReader& r, T& x, std::uint16_t rev) {
    RevisionResult<void> res;
    boost::mp11::mp_for_each<describe::Members<T>>([&](auto d) {
      if (res && field_since<T>(describe::field_name(d.name)) <= rev) res = read(r, x.*d.pointer);
    });
    return res;
  }

  template <class A>
  static constexpr bool is_arm() {
    if constexpr (describe::Shaped<A>) {
      constexpr auto shape = describe::shape_of<A>();
      return shape == describe::Shape::kArmRecord || shape == describe::Shape::kArmTuple;
    } else {
      return false;
    }
  }
  template <class A>
  static constexpr bool is_unit() {
    return std::is_empty_v<A> && !describe::Described<A> && !std::is_enum_v<A>;
  }

  template <class A>
  static RevisionResult<void> write_alternative(const A& a, StoredWriter& w) {
    if constexpr (is_arm<A>()) {
      return write_fields(a, w);
    } else if constexpr (is_unit<A>()) {
      return {};
    } else {
      return write(a, w);
    }
  }

  template <class U>
  static RevisionResult<void> read_union(StoredReader& r, U& x) {
    constexpr std::size_t n = describe::alternative_count<U>;
    constexpr std::string_view name = describe::type_name<U>();
    return read_revisioned<U>(r, name, [&](std::uint16_t) -> RevisionResult<void> {
      std::uint32_t i = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
      if (i >= n) return std::unexpected(unknown_variant_error(name, i));
      return boost::mp11::mp_with_index<n>(i, [&](auto I) -> RevisionResult<void> {
        using V = std::remove_cvref_t<decltype(describe::as_variant(x))>;
        using A = std::variant_alternative_t<I, V>;
        return read_alternative<U, I, A>(r, x);
      });
    });
  }

  template <class U, std::size_t I, class A>
  static RevisionResult<void> read_alternative(StoredReader& r, U& x) {
    if constexpr (std::is_same_v<A, Regex>) {
      x = U(TRY(read_regex(r)));
    } else if constexpr (std::is_same_v<U, Value>) {
      // Value has a converting constructor per payload, boxed ones included.
      if constexpr (describe::IsBox<A>::value) {
        typename std::remove_cvref_t<decltype(*std::declval<A&>())> payload{};
        TRY(read(r, payload));
        x = Value(std::move(payload));
      } else if constexpr (is_unit<A>()) {
        x.variant().template emplace<I>();
      } else {
        // Made empty in place, then read into: no temporary value, no move of the payload.
        TRY(read(r, x.variant().template emplace<I>()));
      }
    } else if constexpr (is_arm<A>()) {
      TRY(read_fields(r, describe::as_variant(x).template emplace<I>(), 1));
    } else if constexpr (is_unit<A>()) {
      describe::as_variant(x).template emplace<I>();
    } else {
      TRY(read(r, describe::as_variant(x).template emplace<I>()));
    }
    return {};
  }

  static RevisionResult<void> read_text(StoredReader& r, std::string& x) {
    std::uint64_t n = TRY(de(varint_read(r)));
    auto bytes = TRY(de(r.take(n)));
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto failure = util::utf8_check(text)) {
      return std::unexpected(
          revision_deserialize_error(err::BinaryCodecError{err::BinaryCodecError::InvalidUtf8Encoding{*failure}}));
    }
    x.assign(text);
    return {};
  }

  // The read duration carries whole seconds out of `nanos`.
  static RevisionResult<void> read_duration(StoredReader& r, Duration& x) {
    return read_revisioned<Duration>(r, "Duration", [&](std::uint16_t) { return read_duration_body(r, x); });
  }
  static RevisionResult<void> read_duration_body(StoredReader& r, Duration& x) {
    std::uint64_t secs = TRY(de(varint_read(r)));
    std::uint32_t nanos = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
    std::uint64_t carry = nanos / kNanosPerSecond;
    if (secs > UINT64_MAX - carry) {
      return std::unexpected(err::RevisionError::deserialize("overflow deserializing Duration"));
    }
    x.secs = secs + carry;
    x.nanos = nanos % kNanosPerSecond;
    return {};
  }

  // A change feed holds its retention as bare seconds and nanoseconds: the duration inside it
  // carries no revision of its own.
  static RevisionResult<void> write_changefeed(const ChangeFeed& x, StoredWriter& w) {
    return revisioned<ChangeFeed>(w, [&]() -> RevisionResult<void> {
      varint_write(x.expiry.secs, w.bytes());
      varint_write(x.expiry.nanos, w.bytes());
      return {};
    });
  }
  static RevisionResult<void> read_changefeed(StoredReader& r, ChangeFeed& x) {
    return read_revisioned<ChangeFeed>(r, "ChangeFeed",
                                       [&](std::uint16_t) { return read_duration_body(r, x.expiry); });
  }

  // Vector index parameters: always written at revision 2 (the new distance, both cache sizes);
  // revision 1 held the retired distance enumeration and no cache sizes, which read as 0.
  static RevisionResult<void> write_mtree_params(const MTreeParams& x, StoredWriter& w) {
    return revisioned<MTreeParams>(w, [&]() -> RevisionResult<void> {
      varint_write(x.dimension, w.bytes());
      TRY(write(x.distance, w));
      TRY(write(x.vector_type, w));
      varint_write(x.capacity, w.bytes());
      varint_write(x.doc_ids_order, w.bytes());
      varint_write(x.doc_ids_cache, w.bytes());
      varint_write(x.mtree_cache, w.bytes());
      return {};
    });
  }
  static Distance upgrade_distance(const Distance1& old) {
    return std::visit(
        [](const auto& d) -> Distance {
          using D = std::remove_cvref_t<decltype(d)>;
          if constexpr (std::is_same_v<D, Distance1::Euclidean>) return Distance::Euclidean{};
          else if constexpr (std::is_same_v<D, Distance1::Manhattan>) return Distance::Manhattan{};
          else if constexpr (std::is_same_v<D, Distance1::Cosine>) return Distance::Cosine{};
          else if constexpr (std::is_same_v<D, Distance1::Hamming>) return Distance::Hamming{};
          else return Distance::Minkowski{d.order};
        },
        static_cast<const Distance1::variant&>(old));
  }
  static RevisionResult<void> read_mtree_params(StoredReader& r, MTreeParams& x) {
    return read_revisioned<MTreeParams>(r, "MTreeParams", [&](std::uint16_t rev) -> RevisionResult<void> {
      x = MTreeParams{};
      TRY(read(r, x.dimension));
      if (rev == 1) {
        Distance1 old;
        TRY(read(r, old));
        x.distance = upgrade_distance(old);
      } else {
        TRY(read(r, x.distance));
      }
      TRY(read(r, x.vector_type));
      TRY(read(r, x.capacity));
      TRY(read(r, x.doc_ids_order));
      if (rev >= 2) {
        TRY(read(r, x.doc_ids_cache));
        TRY(read(r, x.mtree_cache));
      }
      return {};
    });
  }

  static RevisionResult<void> read_datetime(StoredReader& r, Datetime& x) {
    return read_revisioned<Datetime>(r, "Datetime", [&](std::uint16_t) -> RevisionResult<void> {
      std::int64_t secs = TRY(de(zigzag_read(r)));
      std::uint32_t nanos = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
      if (!valid_instant(secs, nanos)) return std::unexpected(err::RevisionError::deserialize("invalid datetime"));
      x.secs = secs;
      x.nanos = nanos;
      return {};
    });
  }

  // The bound's helpers are templates (B is Bound) so that the value codec they call is instantiated
  // only in a file that writes or reads a Bound, not in every file that includes this header: the
  // reader's source then compiles no writer and the writer's no reader.
  template <class B>
  static RevisionResult<void> write_bound(const B& b, StoredWriter& w) {
    if (const auto* i = std::get_if<typename B::Included>(&b)) {
      w.byte(1);
      return write(i->id, w);
    }
    if (const auto* e = std::get_if<typename B::Excluded>(&b)) {
      w.byte(2);
      return write(e->id, w);
    }
    w.byte(0);
    return {};
  }

  template <class B>
  static RevisionResult<void> read_bound(StoredReader& r, B& x) {
    std::uint32_t tag = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
    switch (tag) {
      case 0: x = typename B::Unbounded{}; return {};
      case 1: {
        typename B::Included b;
        TRY(read(r, b.id));
        x = std::move(b);
        return {};
      }
      case 2: {
        typename B::Excluded b;
        TRY(read(r, b.id));
        x = std::move(b);
        return {};
      }
      default: return std::unexpected(err::RevisionError::deserialize("Unknown variant index"));
    }
  }

  // Geometry: the shape's payload carries no revisions below the Geometry itself.
  static void write_point(const geo::Point& p, StoredWriter& w) {
    w.le(p.x);
    w.le(p.y);
  }
  static void write_points(const std::vector<geo::Point>& points, StoredWriter& w) {
    varint_write(points.size(), w.bytes());
    for (const auto& p : points) write_point(p, w);
  }
  static void write_polygon(const geo::Polygon& p, StoredWriter& w) {
    write_points(p.exterior.points, w);
    write_lines(p.interiors, w);
  }

  static RevisionResult<void> write_geometry(const Geometry& g, StoredWriter& w) {
    return revisioned<Geometry>(w, [&]() -> RevisionResult<void> {
      varint_write(g.index(), w.bytes());
      return std::visit(
          [&](const auto& s) -> RevisionResult<void> {
            using S = std::remove_cvref_t<decltype(s)>;
            if constexpr (std::is_same_v<S, geo::Point>) {
              write_point(s, w);
            } else if constexpr (std::is_same_v<S, geo::Line>) {
              write_points(s.points, w);
            } else if constexpr (std::is_same_v<S, geo::Polygon>) {
              write_polygon(s, w);
            } else if constexpr (std::is_same_v<S, geo::MultiPoint>) {
              write_points(s.points, w);
            } else if constexpr (std::is_same_v<S, geo::MultiLine>) {
              write_lines(s.lines, w);
            } else if constexpr (std::is_same_v<S, geo::MultiPolygon>) {
              varint_write(s.polygons.size(), w.bytes());
              for (const auto& p : s.polygons) write_polygon(p, w);
            } else {
              varint_write(s.geometries.size(), w.bytes());
              for (const auto& m : s.geometries) TRY(write_geometry(m, w));
            }
            return {};
          },
          static_cast<const Geometry::variant&>(g));
    });
  }

  static RevisionResult<void> read_point(StoredReader& r, geo::Point& p) {
    p.x = TRY(de(r.le<double>()));
    p.y = TRY(de(r.le<double>()));
    return {};
  }
  static RevisionResult<void> read_points(StoredReader& r, std::vector<geo::Point>& out) {
    std::uint64_t n = TRY(de(varint_read(r)));
    out.reserve(reservation<geo::Point>(n, r));
    for (std::uint64_t i = 0; i < n; ++i) TRY(read_point(r, out.emplace_back()));
    return {};
  }
  static RevisionResult<void> read_lines(StoredReader& r, std::vector<geo::Line>& out) {
    std::uint64_t n = TRY(de(varint_read(r)));
    out.reserve(reservation<geo::Line>(n, r));
    for (std::uint64_t i = 0; i < n; ++i) TRY(read_points(r, out.emplace_back().points));
    return {};
  }
  static RevisionResult<void> read_polygon(StoredReader& r, geo::Polygon& p) {
    TRY(read_points(r, p.exterior.points));
    return read_lines(r, p.interiors);
  }

  static RevisionResult<void> read_geometry(StoredReader& r, Geometry& g) {
    return read_revisioned<Geometry>(r, "Geometry", [&](std::uint16_t) -> RevisionResult<void> {
      std::uint32_t i = TRY(de(narrow_u32(TRY(de(varint_read(r))))));
      switch (i) {
        case 0: {
          geo::Point p;
          TRY(read_point(r, p));
          g = p;
          return {};
        }
        case 1: {
          geo::Line l;
          TRY(read_points(r, l.points));
          g = std::move(l);
          return {};
        }
        case 2: {
          geo::Polygon p;
          TRY(read_polygon(r, p));
          g = std::move(p);
          return {};
        }
        case 3: {
          geo::MultiPoint m;
          TRY(read_points(r, m.points));
          g = std::move(m);
          return {};
        }
        case 4: {
          geo::MultiLine m;
          TRY(read_lines(r, m.lines));
          g = std::move(m);
          return {};
        }
        case 5: {
          geo::MultiPolygon m;
          std::uint64_t n = TRY(de(varint_read(r)));
          m.polygons.reserve(reservation<geo::Polygon>(n, r));
          for (std::uint64_t k = 0; k < n; ++k) TRY(read_polygon(r, m.polygons.emplace_back()));
          g = std::move(m);
          return {};
        }
        case 6: {
          geo::Collection c;
          std::uint64_t n = TRY(de(varint_read(r)));
          c.geometries.reserve(reservation<Geometry>(n, r));
          for (std::uint64_t k = 0; k < n; ++k) TRY(read_geometry(r, c.geometries.emplace_back()));
          g = std::move(c);
          return {};
        }
        default: return std::unexpected(unknown_variant_error("Geometry", i));
      }
    });
  }
};

}  // namespace tolvane::sql::stored::detail
