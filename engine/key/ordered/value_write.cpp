// The ordered writer of values and of everything a value can hold, written once over the field
// tables of the value model and syntax tree (engine/sql/describe). The general rules are those of
// writer.h; the types with a form of their own are listed first in Encoder::write_inner.
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/definition_codec.h"
#include "engine/key/ordered/record_codec.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/describe/traits.h"

namespace tolvane::key::ordered {
namespace {

using sql::describe::IsArray;
using sql::describe::IsBox;
using sql::describe::IsMap;
using sql::describe::IsOptional;
using sql::describe::IsTuple;
using sql::describe::IsVector;

// Key index of each bound: the key form counts Unbounded first.
constexpr std::uint32_t kBoundUnbounded = 0;
// The numbers are part of the key form: bytewise, unbounded sorts before included, and included
// before excluded.
constexpr std::uint32_t kBoundIncluded = 1;
constexpr std::uint32_t kBoundExcluded = 2;

// Walks a value by type: write_inner picks a branch at compile time, and compound types send their
// parts back through write, so the bytes come out depth first. On an error the bytes already
// appended stay in the buffer, so the caller must discard them.
class Encoder {
 public:
  explicit Encoder(KeyBytes& out) : out_(out) {}

  template <class T>
  EncodeResult<void> write(const T& x) {
    return write_inner(x);
  }

 private:
  KeyBytes& out_;
  // Unions open at this moment. write_union alone raises it, so lists and structs cost no depth by
  // themselves.
  std::size_t depth_ = 0;

  // Lowers the count on every way out, early error returns included. A copy would lower it twice,
  // hence the deleted copy operations.
  struct Nest {
    std::size_t& depth;
    explicit Nest(std::size_t& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
  };

  // One element of a list (or the key of an object entry, with its value written by the caller):
  // what it writes must not begin with the list terminator, nor be empty, or the reader would take
  // it for the end of the list.
  template <class T>
  EncodeResult<void> write_element(const T& e) {
    const std::size_t at = out_.size();
    TRY(write(e));
    // A bare true would write 01, the same byte as kListEnd, and an empty struct would write
    // nothing, so both are refused as elements. A Value passes because its big-endian variant
    // index starts with 00.
    if (out_.size() == at || out_[at] == kListEnd) return encode_failure(ambiguous_element_error());
    return {};
  }

  template <class C>
  EncodeResult<void> write_list(const C& items) {
    for (const auto& e : items) TRY(write_element(e));
    write_list_end(out_);
    return {};
  }

  // Field names are ignored, so the order of the field table alone fixes the layout: person:1 is
  // the text person, then its id. Reordering a table changes the keys.
  template <class T>
  EncodeResult<void> write_fields(const T& x) {
    // TRY would return from the lambda and not from write_fields, so the first error is kept here
    // and later fields are visited without being written.
    EncodeResult<void> result;
    sql::describe::for_each_field(x, [&](std::string_view, const auto& member) {
      if (result) result = write(member);
    });
    return result;
  }

  template <class U>
  EncodeResult<void> write_union(const U& x) {
    Nest nest(depth_);
    // The count is raised first, so kMaxNesting open unions are accepted and one more is refused
    // before its index is written. For Array [1] the outer Value, the element and its Number count
    // 1, 2, 3.
    if (depth_ > kMaxNesting) return encode_failure(nesting_encode_error());
    const auto& v = sql::describe::as_variant(x);
    // The alternative's position is its key index, so inserting one in the middle changes the
    // bytes of those behind it.
    write_variant_index(out_, static_cast<std::uint32_t>(v.index()));
    return std::visit([&](const auto& a) { return write(a); }, v);
  }

  // A template, as its callers are: clang 16 left write_inner<Id>, reached only from this lambda,
  // uninstantiated while the member was an ordinary function.
  template <class B>
  EncodeResult<void> write_bound(const B& b) {
    // Bypasses write_union, so the index comes from the constants above and not from the variant's
    // own order, and the bound itself adds no nesting.
    return std::visit(
        [&](const auto& a) -> EncodeResult<void> {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, sql::Bound::Unbounded>) {
            write_variant_index(out_, kBoundUnbounded);
            return {};
          } else {
            write_variant_index(out_, std::is_same_v<A, sql::Bound::Included> ? kBoundIncluded : kBoundExcluded);
            return write(a.id);
          }
        },
        sql::describe::as_variant(b));
  }

  template <class T>
  EncodeResult<void> write_inner(const T& x) {
    // The first matching branch wins, so special forms must stand above the general Union and
    // Described tests that could also accept them.
    if constexpr (std::is_same_v<T, bool>) {
      write_bool(out_, x);
    } else if constexpr (std::is_same_v<T, float>) {
      write_f32(out_, x);
    } else if constexpr (std::is_same_v<T, double>) {
      write_f64(out_, x);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
      write_unsigned(out_, x);
    } else if constexpr (std::is_integral_v<T>) {
      write_signed(out_, x);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return write_text(out_, x);
    } else if constexpr (std::is_same_v<T, sql::Decimal>) {
      // The text keeps trailing zeros: 1.50 becomes 312E3530 00, a different key from 1.5.
      return write_text(out_, x.to_string());
    } else if constexpr (std::is_same_v<T, sql::Datetime>) {
      datetime_ordered_write(out_, x);
    } else if constexpr (std::is_same_v<T, sql::Uuid>) {
      write_byte_string(out_, x.bytes);
    } else if constexpr (std::is_same_v<T, sql::Bytes>) {
      write_byte_string(out_, x.bytes);
    } else if constexpr (std::is_same_v<T, sql::Regex>) {
      return write_text(out_, x.pattern());
    } else if constexpr (std::is_same_v<T, sql::Bound>) {
      return write_bound(x);
    } else if constexpr (sql::describe::DescribedEnum<T>) {
      write_variant_index(out_, static_cast<std::uint32_t>(x));
    } else if constexpr (IsBox<T>::value) {
      return write(*x);
    } else if constexpr (IsVector<T>::value) {
      return write_list(x);
    } else if constexpr (IsArray<T>::value) {
      // The type fixes the length, so no terminator is needed and an element may begin with 01.
      for (const auto& e : x) TRY(write(e));
    } else if constexpr (IsOptional<T>::value) {
      write_option_tag(out_, x.has_value());
      if (x) return write(*x);
    } else if constexpr (IsMap<T>::value) {
      // Entries follow the map's iteration order. Only the key goes through write_element: after a
      // key a value must follow, so a value starting with 01 cannot be taken for the end.
      for (const auto& [k, v] : x) {
        TRY(write_element(k));
        TRY(write(v));
      }
      write_list_end(out_);
    } else if constexpr (IsTuple<T>::value) {
      EncodeResult<void> result;
      std::apply([&](const auto&... member) { ((result = result ? write(member) : result), ...); }, x);
      return result;
    } else if constexpr (sql::describe::Union<T>) {
      return write_union(x);
    } else if constexpr (sql::describe::Described<T>) {
      return write_fields(x);
    } else if constexpr (std::is_empty_v<T>) {
      // a unit alternative: nothing after its index
    } else {
      // Depends on T, so it fires only when a type that no branch accepts is instantiated.
      static_assert(sizeof(T) == 0, "a type without a key form");
    }
    return {};
  }
};

template <class T>
EncodeResult<void> encode(const T& x, KeyBytes& out) {
  // A fresh encoder per call: the nesting count starts at zero even when out already holds earlier
  // key fields.
  Encoder e(out);
  return e.write(x);
}

}  // namespace

template <class T>
EncodeResult<void> ordered_write(const T& x, KeyBytes& out) {
  return encode(x, out);
}

// The template's body sits in a source file, so other files can link against it just for the types
// instantiated here from record_types.def.
#define R(T) template EncodeResult<void> ordered_write<T>(const T&, KeyBytes&);
#define X(T) R(T)
#include "engine/sql/describe/record_types.def"
#undef X
#undef R

EncodeResult<void> value_ordered_write(const sql::Value& value, KeyBytes& out) { return encode(value, out); }
EncodeResult<void> id_ordered_write(const sql::Id& id, KeyBytes& out) { return encode(id, out); }
EncodeResult<void> thing_ordered_write(const sql::Thing& thing, KeyBytes& out) { return encode(thing, out); }
EncodeResult<void> number_ordered_write(const sql::Number& number, KeyBytes& out) { return encode(number, out); }
EncodeResult<void> mock_ordered_write(const sql::Mock& mock, KeyBytes& out) { return encode(mock, out); }
EncodeResult<void> kind_ordered_write(const sql::Kind& kind, KeyBytes& out) { return encode(kind, out); }
EncodeResult<void> object_ordered_write(const sql::Object& object, KeyBytes& out) { return encode(object, out); }
EncodeResult<void> idiom_ordered_write(const sql::Idiom& idiom, KeyBytes& out) { return encode(idiom, out); }
EncodeResult<void> statement_ordered_write(const sql::Statement& statement, KeyBytes& out) {
  return encode(statement, out);
}
// Starts at the inner index: DEFINE NAMESPACE begins 00000000 here, while statement_ordered_write
// puts 00000008 before it.
EncodeResult<void> define_statement_ordered_write(const sql::DefineStatement& statement, KeyBytes& out) {
  return encode(statement, out);
}
EncodeResult<void> permission_ordered_write(const sql::Permission& permission, KeyBytes& out) {
  return encode(permission, out);
}
// Goes straight to write_text, as write_inner has a branch for std::string and none for
// std::string_view.
EncodeResult<void> text_ordered_write(std::string_view text, KeyBytes& out) { return write_text(out, text); }
EncodeResult<void> output_ordered_write(const sql::Output& output, KeyBytes& out) { return encode(output, out); }


// Definitions and access records: the same writer under the names of definition_codec.h.
#define TOLVANE_ORDERED_WRITER(name, T) \
  EncodeResult<void> name(const T& x, KeyBytes& out) { return encode(x, out); }
// Each name takes its type bare, without the index a surrounding union would put in front of it.
TOLVANE_ORDERED_WRITER(define_index_ordered_write, sql::DefineIndexStatement)
TOLVANE_ORDERED_WRITER(analyzer_definition_ordered_write, sql::DefineAnalyzerStatement)
TOLVANE_ORDERED_WRITER(event_definition_ordered_write, sql::DefineEventStatement)
TOLVANE_ORDERED_WRITER(param_definition_ordered_write, sql::DefineParamStatement)
TOLVANE_ORDERED_WRITER(index_kind_ordered_write, sql::Index)
TOLVANE_ORDERED_WRITER(search_params_ordered_write, sql::SearchParams)
TOLVANE_ORDERED_WRITER(mtree_params_ordered_write, sql::MTreeParams)
TOLVANE_ORDERED_WRITER(scoring_ordered_write, sql::Scoring)
TOLVANE_ORDERED_WRITER(distance_ordered_write, sql::Distance)
TOLVANE_ORDERED_WRITER(distance1_ordered_write, sql::Distance1)
TOLVANE_ORDERED_WRITER(permissions_ordered_write, sql::Permissions)
TOLVANE_ORDERED_WRITER(level_ordered_write, iam::Level)
TOLVANE_ORDERED_WRITER(resource_ordered_write, iam::Resource)
TOLVANE_ORDERED_WRITER(actor_ordered_write, iam::Actor)
#undef TOLVANE_ORDERED_WRITER

EncodeResult<void> resource_kind_ordered_write(iam::ResourceKind kind, KeyBytes& out) { return encode(kind, out); }

}  // namespace tolvane::key::ordered
