// The ordered reader of values and of everything a value can hold, the mirror of value_write.cpp
// over the same field tables. Each reader consumes exactly what its writer produced.
//
// Lists (and objects) are read element by element up to their 0x01; input that ends before it is
// an error, so a cut-off key never reads back as a shorter list. An element that consumed nothing
// is refused too, so a list read always makes progress.
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/mp11/algorithm.hpp>
#include <fmt/format.h>

#include "engine/err/result.h"
#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/definition_codec.h"
#include "engine/key/ordered/record_codec.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/value/regex_cache.h"
#include "engine/util/debug_text.h"

namespace tolvane::key::ordered {
namespace {

using sql::describe::IsArray;
using sql::describe::IsBox;
using sql::describe::IsMap;
using sql::describe::IsOptional;
using sql::describe::IsTuple;
using sql::describe::IsVector;

constexpr std::uint32_t kNanosPerSec = 1'000'000'000u;
constexpr std::size_t kUuidBytes = 16;
constexpr std::size_t kPolygonFields = 2;
// Must equal the position of Regex among Value's alternatives: read_union compares the index it
// has read with this number before the general dispatch. If the alternatives are reordered without
// changing it, another variant's payload goes to read_regex.
constexpr std::uint32_t kRegexVariant = 17;  // Value::Regex has no empty form to read into

// Counted at compile time from the enumeration's description, so a new enumerator widens the
// accepted index range once it is described.
template <class E>
constexpr std::uint32_t enumerator_count() {
  return static_cast<std::uint32_t>(
      boost::mp11::mp_size<boost::describe::describe_enumerators<E>>::value);
}

// Whole seconds held in nanos move into secs. For example, 5 s with 2,500,000,000 ns gives a carry
// of 2 and reads as 7 s and 500,000,000 ns. A u32 holds at most 4,294,967,295, so the carry never
// exceeds 4.
DecodeResult<sql::Duration> read_duration(Reader& in) {
  auto secs = in.read_u64();
  if (!secs) return decode_failure(std::move(secs).error());
  auto nanos = in.read_u32();
  if (!nanos) return decode_failure(std::move(nanos).error());
  const std::uint64_t carry = *nanos / kNanosPerSec;
  // Tested before the addition, because an unsigned sum would wrap silently. With secs at
  // UINT64_MAX, 999,999,999 ns still passes (carry 0), while 1,000,000,000 ns is refused (carry
  // 1).
  if (*secs > UINT64_MAX - carry) return decode_failure(err::KeyDecodeError::message("overflow deserializing Duration"));
  return sql::Duration{*secs + carry, static_cast<std::uint32_t>(*nanos - carry * kNanosPerSec)};
}

// The stated number of bytes is taken before the length is judged, so a failure of take_exact is
// reported ahead of the wrong-length message.
DecodeResult<sql::Uuid> read_uuid(Reader& in) {
  auto len = in.read_u64();
  if (!len) return decode_failure(std::move(len).error());
  auto bytes = in.take_exact(*len);
  if (!bytes) return decode_failure(std::move(bytes).error());
  // Must stay ahead of the copy below, which writes as many bytes as were taken into the UUID's
  // fixed array.
  if (*len != kUuidBytes) {
    return decode_failure(err::KeyDecodeError::message(
        fmt::format("UUID parsing failed: invalid length: expected 16 bytes, found {}", *len)));
  }
  sql::Uuid u;
  std::copy(bytes->begin(), bytes->end(), u.bytes.begin());
  return u;
}

// The vector is built from the bytes taken, not from the length read, so a huge length in a bad
// key allocates nothing here unless take_exact has accepted it. A length of 0 gives empty Bytes.
DecodeResult<sql::Bytes> read_bytes(Reader& in) {
  auto len = in.read_u64();
  if (!len) return decode_failure(std::move(len).error());
  auto bytes = in.take_exact(*len);
  if (!bytes) return decode_failure(std::move(bytes).error());
  return sql::Bytes{std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
}

// Plain notation is tried first and scientific notation when that fails. If neither parses, the
// error quotes the text as it stood in the key.
DecodeResult<sql::Decimal> read_decimal(Reader& in) {
  auto text = in.read_text();
  if (!text) return decode_failure(std::move(text).error());
  if (auto plain = sql::Decimal::from_str(*text)) return *plain;
  if (auto scientific = sql::Decimal::from_scientific(*text)) return *scientific;
  return decode_failure(invalid_value_error("string " + util::quoted(*text),
                                            "a Decimal type representing a fixed-point number"));
}

DecodeResult<sql::Regex> read_regex(Reader& in) {
  auto text = in.read_text();
  if (!text) return decode_failure(std::move(text).error());
  // A key holds the pattern exactly as it was written; undoing "\/" here, as a literal's text
  // is read, would turn a backslash before a slash into another pattern on every read.
  if (text->find('\0') != std::string_view::npos) return decode_failure(err::KeyDecodeError::message("invalid regex"));
  // A pattern that cannot be built gives the same message as one holding NUL, so callers cannot
  // tell the two apart.
  auto regex = sql::regex_from_pattern(*text);
  if (!regex) return decode_failure(err::KeyDecodeError::message("invalid regex"));
  return std::move(*regex);
}

DecodeResult<sql::geo::Point> read_point(Reader& in) {
  // This one test covers both reads below, which are dereferenced without a check: each double
  // takes 8 bytes. With 12 bytes left, all 12 are consumed and neither coordinate is read.
  if (in.remaining() < 16) {
    in.consume(in.remaining());
    return decode_failure(short_input_error());
  }
  const double x = *in.read_f64();
  const double y = *in.read_f64();
  return sql::geo::Point{x, y};
}

// Reads one top-level value by recursion: read_into picks a branch from the static type, and the
// list, map, record and union helpers call it again for what they hold. The nesting depth is
// shared through the object, so nested reads must go through the same Decoder; a new one would
// start counting from zero. It keeps a reference to the reader, which must outlive it.
class Decoder {
 public:
  explicit Decoder(Reader& in) : in_(in) {}

  template <class T>
  DecodeResult<void> read_into(T& x);

  // A record whose caller expects `count` fields: a missing field fails where it would begin.
  template <class T>
  DecodeResult<void> read_fields_counted(T& x, std::size_t count) {
    constexpr std::size_t kFields = sql::describe::field_count<T>;
    constexpr bool kTuple = sql::describe::shape_of<T>() == sql::describe::Shape::kTuple;
    DecodeResult<void> result;
    std::size_t i = 0;
    sql::describe::for_each_field(x, [&](std::string_view, auto& member) {
      // The lambda returns nothing and so cannot stop the walk over the fields. After a failure
      // the remaining members are skipped here, which keeps the first error and leaves the input
      // where that error arose.
      if (!result) return;
      // With a count of 1 and a two-field record, field 0 is read and field 1 fails with "invalid
      // length 1". A count above the number of fields changes nothing.
      if (i >= count) {
        result = decode_failure(err::KeyDecodeError::message(
            fmt::format("invalid length {}, expected {} {} with {} elements", i, kTuple ? "tuple struct" : "struct",
                        sql::describe::type_name<T>(), kFields)));
        return;
      }
      result = read_into(member);
      ++i;
    });
    return result;
  }

 private:
  Reader& in_;
  // The number of unions open at this moment, not the number read so far: siblings in a list do
  // not add up. Records, lists and boxes add nothing themselves.
  std::size_t depth_ = 0;

  // Lowers the depth in its destructor, so each early return out of read_union restores it.
  // Copying is deleted because a second destructor would lower the count twice.
  struct Nest {
    std::size_t& depth;
    explicit Nest(std::size_t& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
  };

  // Moves the value over on success; on failure the target keeps what it held and the error is
  // passed up.
  template <class T>
  static DecodeResult<void> assign(T& x, DecodeResult<T>&& r) {
    if (!r) return decode_failure(std::move(r).error());
    x = std::move(*r);
    return {};
  }

  // Reads one element; it must consume input, or the list would never end.
  template <class T>
  DecodeResult<void> read_element(T& e) {
    // Progress is measured by the bytes left, since a successful read alone proves nothing: a type
    // with no fields succeeds without taking a byte.
    const std::size_t before = in_.remaining();
    TRY(read_into(e));
    if (in_.remaining() == before) return decode_failure(short_input_error());
    return {};
  }

  // The end byte is looked for before each element, so an element may not begin with 0x01. An
  // immediate 0x01 gives an empty list. Each element is completed in a local first, so the list
  // never holds a half-read one.
  template <class T>
  DecodeResult<void> read_list(std::vector<T>& items) {
    items.clear();
    while (!in_.take_list_end()) {
      T e{};
      TRY(read_element(e));
      items.push_back(std::move(e));
    }
    return {};
  }

  // The end byte is looked for where a key would begin, so a key's text may not start with 0x01.
  // No progress test is needed, because even an empty key takes its 0x00. The order of the keys is
  // not checked.
  template <class M>
  DecodeResult<void> read_map(M& entries) {
    entries.clear();
    while (!in_.take_list_end()) {
      std::string key = TRY(in_.read_string());
      typename M::mapped_type value{};
      TRY(read_into(value));
      entries.insert_or_assign(std::move(key), std::move(value));  // a repeated key: the later wins
    }
    return {};
  }

  // Fields follow each other with no count or end mark between them, so the described order is the
  // layout: swapping two fields changes how stored keys read back.
  template <class T>
  DecodeResult<void> read_fields(T& x) {
    DecodeResult<void> result;
    sql::describe::for_each_field(x, [&](std::string_view, auto& member) {
      if (result) result = read_into(member);
    });
    return result;
  }

  template <class U>
  DecodeResult<void> read_union(U& x) {
    // The depth rises before the test, so 256 nested unions pass and the 257th is refused. This
    // happens before its index is read, which keeps a hostile or damaged key from driving the
    // recursion on through unions.
    Nest nest(depth_);
    if (depth_ > kMaxNesting) return decode_failure(nesting_decode_error());
    auto& v = sql::describe::as_variant(x);
    using V = std::remove_reference_t<decltype(v)>;
    constexpr std::size_t kCount = std::variant_size_v<V>;
    // mp_with_index below requires an index smaller than kCount, so the limit passed here must be
    // the size of the same variant.
    const std::uint32_t index = TRY(in_.read_variant_index(static_cast<std::uint32_t>(kCount)));
    // A regex is read apart from the dispatch: it is built from its text (the test sits outside the
    // lambda so that only a Value's reader ever sees the assignment).
    if constexpr (std::is_same_v<U, sql::Value>) {
      if (index == kRegexVariant) {
        x = sql::Value(TRY(read_regex(in_)));
        return {};
      }
    }
    // Turns the run-time index into a compile-time constant, so that each alternative gets its own
    // instantiation of read_into for its type.
    return boost::mp11::mp_with_index<kCount>(index, [&](auto i) -> DecodeResult<void> {
      constexpr std::size_t I = decltype(i)::value;
      // This branch has to be chosen at compile time: Regex cannot be created empty, so the
      // emplace below would not compile for it.
      if constexpr (std::is_same_v<U, sql::Value> && I == kRegexVariant) {
        return {};  // read above
      } else {
        // The alternative is created empty and then filled in place. If its read fails, x is left
        // holding a partial value, which decode drops along with its local.
        auto& alternative = v.template emplace<I>();
        return read_into(alternative);
      }
    });
  }

  // Ids are read through read_into on this same object, so unions inside a bound still count
  // towards the nesting limit. The bound is assigned after its id has been read whole. An index of
  // 3 or more is an error that names the number found.
  DecodeResult<void> read_bound(sql::Bound& b) {
    auto index = in_.read_u32();
    if (!index) return decode_failure(std::move(index).error());
    switch (*index) {
      case 0:
        b = sql::Bound::Unbounded{};
        return {};
      case 1: {
        sql::Bound::Included inc;
        TRY(read_into(inc.id));
        b = std::move(inc);
        return {};
      }
      case 2: {
        sql::Bound::Excluded exc;
        TRY(read_into(exc.id));
        b = std::move(exc);
        return {};
      }
      default:
        return decode_failure(
            invalid_value_error(fmt::format("integer `{}`", *index), "`Unbounded`, `Included` or `Excluded`"));
    }
  }
};

// The first matching branch wins, so order matters. bool must come before the unsigned integers,
// since it counts as one, and types with a layout of their own come before the general shapes. A
// new type with a special layout belongs above the Described branches.
template <class T>
DecodeResult<void> Decoder::read_into(T& x) {
  if constexpr (std::is_same_v<T, bool>) {
    return assign(x, in_.read_bool());
  } else if constexpr (std::is_same_v<T, float>) {
    return assign(x, in_.read_f32());
  } else if constexpr (std::is_same_v<T, double>) {
    return assign(x, in_.read_f64());
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    return assign(x, in_.read_unsigned<T>());
  } else if constexpr (std::is_integral_v<T>) {
    return assign(x, in_.read_signed<T>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    return assign(x, in_.read_string());
  } else if constexpr (std::is_same_v<T, sql::Decimal>) {
    return assign(x, read_decimal(in_));
  } else if constexpr (std::is_same_v<T, sql::Datetime>) {
    return assign(x, datetime_ordered_read(in_));
  } else if constexpr (std::is_same_v<T, sql::Duration>) {
    return assign(x, read_duration(in_));
  } else if constexpr (std::is_same_v<T, sql::Uuid>) {
    return assign(x, read_uuid(in_));
  } else if constexpr (std::is_same_v<T, sql::Bytes>) {
    return assign(x, read_bytes(in_));
  } else if constexpr (std::is_same_v<T, sql::geo::Point>) {
    return assign(x, read_point(in_));
  } else if constexpr (std::is_same_v<T, sql::Bound>) {
    return read_bound(x);
  } else if constexpr (sql::describe::DescribedEnum<T>) {
    const std::uint32_t index = TRY(in_.read_variant_index(enumerator_count<T>()));
    // The cast takes the index as the enumerator's value, so enumerators must be numbered from 0
    // without gaps, in an order that never changes once keys are stored.
    x = static_cast<T>(index);
    return {};
  } else if constexpr (IsBox<T>::value) {
    // A box adds no bytes of its own. It is dereferenced unchecked, so a default-made box must
    // already hold a value.
    return read_into(*x);
  } else if constexpr (IsVector<T>::value) {
    return read_list(x);
  } else if constexpr (IsArray<T>::value) {
    // The size is part of the type, so there is no length and no end byte, and elements may begin
    // with 0x01. This is how the raw 16-byte and 10-byte ids are read.
    for (auto& e : x) TRY(read_into(e));
    return {};
  } else if constexpr (IsOptional<T>::value) {
    const bool present = TRY(in_.read_option_tag());
    if (!present) {
      x.reset();
      return {};
    }
    return read_into(x.emplace());
  } else if constexpr (IsMap<T>::value) {
    return read_map(x);
  } else if constexpr (IsTuple<T>::value) {
    DecodeResult<void> result;
    // The fold runs left to right, and after the first failure the remaining members are passed
    // over, leaving that error in result.
    std::apply([&](auto&... member) { ((result = result ? read_into(member) : result), ...); }, x);
    return result;
  } else if constexpr (sql::describe::Union<T>) {
    return read_union(x);
  } else if constexpr (sql::describe::Described<T>) {
    return read_fields(x);
  } else if constexpr (std::is_empty_v<T>) {
    // Nothing is stored for a type without content, so a variant of this kind is its index alone.
    return {};
  } else {
    // The condition depends on T, so it fires when an unsupported type is instantiated and not
    // when the template is merely parsed.
    static_assert(sizeof(T) == 0, "a type without a key form");
  }
}

// Each call starts a fresh Decoder at depth 0 and fills a local, so a failure hands back the error
// and no partial value. Bytes after the value stay in the reader for the next read; this is not an
// end-of-input check.
template <class T>
DecodeResult<T> decode(Reader& in) {
  Decoder d(in);
  T x{};
  TRY(d.read_into(x));
  return x;
}

}  // namespace

DecodeResult<sql::Value> value_ordered_read(Reader& in) { return decode<sql::Value>(in); }
DecodeResult<sql::Id> id_ordered_read(Reader& in) { return decode<sql::Id>(in); }
DecodeResult<sql::Thing> thing_ordered_read(Reader& in) { return decode<sql::Thing>(in); }
DecodeResult<sql::Number> number_ordered_read(Reader& in) { return decode<sql::Number>(in); }
DecodeResult<sql::Mock> mock_ordered_read(Reader& in) { return decode<sql::Mock>(in); }
DecodeResult<sql::Kind> kind_ordered_read(Reader& in) { return decode<sql::Kind>(in); }
DecodeResult<sql::Object> object_ordered_read(Reader& in) { return decode<sql::Object>(in); }
DecodeResult<sql::Idiom> idiom_ordered_read(Reader& in) { return decode<sql::Idiom>(in); }
DecodeResult<sql::Statement> statement_ordered_read(Reader& in) { return decode<sql::Statement>(in); }
// Calls the leaf reader directly, since a duration holds nothing nested and needs no depth count.
// Bytes, UUIDs, decimals, regexes and points do the same below.
DecodeResult<sql::Duration> duration_ordered_read(Reader& in) { return read_duration(in); }
DecodeResult<sql::Bound> bound_ordered_read(Reader& in) { return decode<sql::Bound>(in); }
DecodeResult<sql::Dir> dir_ordered_read(Reader& in) { return decode<sql::Dir>(in); }
DecodeResult<sql::Bytes> bytes_ordered_read(Reader& in) { return read_bytes(in); }
DecodeResult<sql::Uuid> uuid_ordered_read(Reader& in) { return read_uuid(in); }
DecodeResult<sql::Decimal> decimal_text_ordered_read(Reader& in) { return read_decimal(in); }
DecodeResult<sql::Regex> regex_ordered_read(Reader& in) { return read_regex(in); }
DecodeResult<sql::Fields> fields_ordered_read(Reader& in) { return decode<sql::Fields>(in); }
DecodeResult<sql::Graph> graph_part_ordered_read(Reader& in) { return decode<sql::Graph>(in); }
DecodeResult<sql::Geometry> geometry_ordered_read(Reader& in) { return decode<sql::Geometry>(in); }
DecodeResult<sql::geo::Point> point_ordered_read(Reader& in) { return read_point(in); }
DecodeResult<sql::Tokenizer> tokenizer_ordered_read(Reader& in) { return decode<sql::Tokenizer>(in); }
DecodeResult<iam::Role> role_ordered_read(Reader& in) { return decode<iam::Role>(in); }

// The count is tested before the reader is touched, so a refused call leaves the input where it
// was. The fields themselves are then read by the general record rule.
DecodeResult<sql::geo::Polygon> polygon_ordered_read(Reader& in, std::size_t field_count) {
  if (field_count < kPolygonFields) {
    return decode_failure(err::KeyDecodeError::message(
        fmt::format("invalid length {}, expected struct Polygon with 2 elements", field_count)));
  }
  return decode<sql::geo::Polygon>(in);
}

DecodeResult<std::array<std::uint8_t, 16>> bytes16_ordered_read(Reader& in) {
  return decode<std::array<std::uint8_t, 16>>(in);
}
DecodeResult<std::array<std::uint8_t, 10>> bytes10_ordered_read(Reader& in) {
  return decode<std::array<std::uint8_t, 10>>(in);
}

DecodeResult<std::optional<sql::Value>> opt_value_ordered_read(Reader& in) {
  return decode<std::optional<sql::Value>>(in);
}
DecodeResult<std::optional<sql::Duration>> opt_duration_ordered_read(Reader& in) {
  return decode<std::optional<sql::Duration>>(in);
}
DecodeResult<std::optional<sql::Datetime>> opt_datetime_ordered_read(Reader& in) {
  return decode<std::optional<sql::Datetime>>(in);
}
DecodeResult<std::optional<sql::Uuid>> opt_uuid_ordered_read(Reader& in) {
  return decode<std::optional<sql::Uuid>>(in);
}
DecodeResult<std::optional<std::uint8_t>> opt_u8_ordered_read(Reader& in) {
  return decode<std::optional<std::uint8_t>>(in);
}


// Gives decode a name that other source files can link to, since decode itself sits in the unnamed
// namespace. The explicit instantiations below supply the code for each listed type.
template <class T>
DecodeResult<T> ordered_read(Reader& in) {
  return decode<T>(in);
}

// Unlike ordered_read, this takes the caller's field count, and a count that is too small fails
// after the fields before it have been consumed.
template <class T>
DecodeResult<T> ordered_read_fields(Reader& in, std::size_t field_count) {
  Decoder d(in);
  T x{};
  TRY(d.read_fields_counted(x, field_count));
  return x;
}

// R instantiates both readers for a type and X just the plain one. A type missing from the
// included list compiles for callers elsewhere but fails to link.
#define R(T)                                          \
  template DecodeResult<T> ordered_read<T>(Reader&); \
  template DecodeResult<T> ordered_read_fields<T>(Reader&, std::size_t);
#define X(T) template DecodeResult<T> ordered_read<T>(Reader&);
#include "engine/sql/describe/record_types.def"
#undef X
#undef R

// Definitions and access records: the same reader under the names of definition_codec.h.
#define TOLVANE_ORDERED_READER(name, T) \
  DecodeResult<T> name(Reader& in) { return decode<T>(in); }
// Passes the type's own field count, so the too-short error cannot arise, and the count follows
// the record when a field is added.
#define TOLVANE_ORDERED_RECORD_READER(name, T) \
  DecodeResult<T> name(Reader& in) { return ordered_read_fields<T>(in, sql::describe::field_count<T>); }
TOLVANE_ORDERED_READER(define_statement_ordered_read, sql::DefineStatement)
TOLVANE_ORDERED_RECORD_READER(define_index_ordered_read, sql::DefineIndexStatement)
TOLVANE_ORDERED_RECORD_READER(define_analyzer_ordered_read, sql::DefineAnalyzerStatement)
TOLVANE_ORDERED_RECORD_READER(define_event_ordered_read, sql::DefineEventStatement)
TOLVANE_ORDERED_RECORD_READER(define_param_ordered_read, sql::DefineParamStatement)
TOLVANE_ORDERED_READER(index_kind_ordered_read, sql::Index)
TOLVANE_ORDERED_RECORD_READER(search_params_ordered_read, sql::SearchParams)
TOLVANE_ORDERED_RECORD_READER(mtree_params_ordered_read, sql::MTreeParams)
TOLVANE_ORDERED_READER(scoring_ordered_read, sql::Scoring)
TOLVANE_ORDERED_READER(distance_ordered_read, sql::Distance)
TOLVANE_ORDERED_READER(distance1_ordered_read, sql::Distance1)
TOLVANE_ORDERED_READER(permission_ordered_read, sql::Permission)
TOLVANE_ORDERED_RECORD_READER(permissions_ordered_read, sql::Permissions)
TOLVANE_ORDERED_READER(resource_kind_ordered_read, iam::ResourceKind)
TOLVANE_ORDERED_READER(level_ordered_read, iam::Level)
TOLVANE_ORDERED_RECORD_READER(resource_ordered_read, iam::Resource)
TOLVANE_ORDERED_RECORD_READER(actor_ordered_read, iam::Actor)
#undef TOLVANE_ORDERED_RECORD_READER
#undef TOLVANE_ORDERED_READER

}  // namespace tolvane::key::ordered
