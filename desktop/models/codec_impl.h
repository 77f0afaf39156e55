// The field-table machinery behind every record family's codecs. Included by the records' .cpp
// files only: it brings in the JSON decoder.
//
//   decode<T>(json)        by keys or by position, with the decoder's exact messages
//   encode_value(x)        engine value: records -> Object (keys sorted by the engine), lists ->
//                          Array, texts -> Strand, unsigned -> Int (same bits), f32 -> Float widened exactly,
//                          Thing -> Thing, absent optionals None or left out (kLeavesOutAbsent); an
//                          rvalue record's texts and lists are moved into the value
//   put_as<To, Owner>(slot, x)  the same into a slot, also from a record of the other id form
//   write_json(x, out)     compact reply text, every key in field order, absent as null
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/mp11/algorithm.hpp>

#include "client/decode/read_value.h"
#include "desktop/models/codec.h"
#include "desktop/models/id_form.h"
#include "desktop/models/json_text_reader.h"
#include "desktop/models/stored_reply_parts.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"

namespace tolvane::desktop::models::codec {

using sql::describe::fields_in_key_order;

template <class T>
Decoded<T> decode(Json j) {
  return sql::from_json<T>(std::move(j));
}

// A record whose id must be free of NUL: the record rules, then the id check.
template <class T>
Decoded<T> decode_checked_id(Json&& j, sql::DecodeContext& c) {
  auto r = sql::json_detail::decode_record<T>(std::move(j), c);
  if (r && id_has_nul(r->id)) return std::unexpected(nul_id_error());
  return r;
}

// An lvalue record's field as it is, an rvalue record's as an rvalue: its texts and lists move.
template <class Owner, class M>
decltype(auto) field_of(Owner&& x, M pointer) {
  if constexpr (std::is_lvalue_reference_v<Owner>) return (x.*pointer);
  else return std::move(x.*pointer);
}

template <class T>
constexpr bool field_names_unique() {
  constexpr auto names = sql::describe::field_names<T>();
  constexpr auto order = fields_in_key_order<T>();
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (names[order[i - 1]] == names[order[i]]) return false;
  }
  return true;
}

// No conversion below fails: every field of a record has an engine value. Each value is made in
// the slot that keeps it (an entry of its record's object, an item of its list), which starts as
// None: a text, list or record is put in empty and filled where it stays, so nothing moves twice.
template <class P>
P& put_payload(sql::Value& slot, P payload) {
  std::destroy_at(&slot);
  std::construct_at(&slot, std::move(payload));
  return std::get<P>(slot.variant());
}

// The value of `x` as a `To` of a record of `Owner`'s table. `x` is a `To`, or the same field of a
// record's other id form: a text id then becomes a record id of that table, verbatim, as
// to_id_form<StoredId> makes it, so a record of the page's form is saved without being moved into
// the stored form first.
template <class To, class Owner, class X>
void put_as(sql::Value& slot, X&& x);

template <class T, std::size_t I, class X>
void put_field(sql::Object::Entries& entries, X&& x) {
  using From = std::remove_cvref_t<X>;
  using D = boost::mp11::mp_at_c<sql::describe::Members<From>, I>;
  using F = std::remove_cvref_t<decltype(std::declval<T&>().*boost::mp11::mp_at_c<sql::describe::Members<T>, I>::pointer)>;
  constexpr std::string_view name = sql::describe::field_names<T>()[I];
  auto&& field = field_of<X>(std::forward<X>(x), D::pointer);
  if constexpr (sql::describe::IsOptional<F>::value) {
    static_assert(std::is_same_v<F, std::remove_cvref_t<decltype(field)>>, "an optional field has one form");
    if (!field) {
      if constexpr (!kLeavesOutAbsent<T>) entries.emplace_hint(entries.end(), name);  // None
      return;
    }
    put_as<typename F::value_type, T>(entries.emplace_hint(entries.end(), name)->second,
                                      *std::forward<decltype(field)>(field));
  } else {
    put_as<F, T>(entries.emplace_hint(entries.end(), name)->second, std::forward<decltype(field)>(field));
  }
}

// The record `x` (a T, or a T of the other id form) as a T's object. The entries are made in key
// order, each at the end, in room made once: no search per field.
template <class T, class X>
void put_record(sql::Value& slot, X&& x) {
  static_assert(field_names_unique<T>(), "each key of a record's object comes from one field");
  static_assert(sql::describe::field_names<T>() == sql::describe::field_names<std::remove_cvref_t<X>>());
  constexpr auto order = fields_in_key_order<T>();
  sql::Object::Entries& entries = put_payload(slot, sql::Object{}).entries;
  entries.reserve(order.size());
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (put_field<T, order[K]>(entries, std::forward<X>(x)), ...);
  }(std::make_index_sequence<order.size()>{});
}

template <class To, class Owner, class X>
void put_as(sql::Value& slot, X&& x) {
  using T = std::remove_cvref_t<X>;
  if constexpr (std::is_same_v<To, StoredId> && std::is_same_v<T, TextId>) {
    put_payload(slot, thing_from_text_id(kTableOf<Owner>, x));
  } else if constexpr (std::is_same_v<T, std::string>) {
    static_assert(std::is_same_v<To, T>);
    if constexpr (std::is_lvalue_reference_v<X>) put_payload(slot, sql::Strand{x});  // a copy at its size
    else put_payload(slot, sql::Strand{}).value = std::move(x);  // its room moves with it
  } else if constexpr (std::is_same_v<T, bool>) {
    static_assert(std::is_same_v<To, T>);
    slot = sql::Value(static_cast<bool>(x));
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(std::is_same_v<To, T> && std::is_unsigned_v<T>, "app counters are unsigned");
    // Same bits: a 64-bit counter from 2^63 up reads back as a negative Int, nothing is refused.
    put_payload(slot, sql::Number(static_cast<std::int64_t>(x)));
  } else if constexpr (std::is_same_v<T, float>) {
    static_assert(std::is_same_v<To, T>);
    put_payload(slot, sql::Number(static_cast<double>(x)));  // exact widening
  } else if constexpr (std::is_same_v<T, sql::Thing>) {
    static_assert(std::is_same_v<To, T>);
    put_payload(slot, sql::Thing(std::forward<X>(x)));
  } else if constexpr (sql::describe::IsVector<T>::value) {
    static_assert(sql::describe::IsVector<To>::value);
    std::vector<sql::Value>& out = put_payload(slot, sql::Array{}).values;
    out.reserve(x.size());
    for (auto& item : x) {
      if constexpr (std::is_lvalue_reference_v<X>) put_as<typename To::value_type, Owner>(out.emplace_back(), std::as_const(item));
      else put_as<typename To::value_type, Owner>(out.emplace_back(), std::move(item));
    }
  } else {
    put_record<To>(slot, std::forward<X>(x));
  }
}

template <class X>
void put_value(sql::Value& slot, X&& x) {
  using T = std::remove_cvref_t<X>;
  put_as<T, T>(slot, std::forward<X>(x));
}

template <class X>
sql::Value plain_value(X&& x) {
  sql::Value out;
  put_value(out, std::forward<X>(x));
  return out;
}

template <class T>
Result<sql::Value> encode_value(const T& x) {
  return plain_value(x);
}
template <class T>
  requires(!std::is_reference_v<T>)
Result<sql::Value> encode_value(T&& x) {
  return plain_value(std::move(x));
}

template <class T>
void write_json(const T& x, std::string& out);

// Whether every field name of T is its own JSON string text (no quote, backslash or control).
template <class T>
constexpr bool names_need_no_escape() {
  for (std::string_view name : sql::describe::field_names<T>()) {
    for (char c : name) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
  }
  return true;
}

template <class T>
void write_json_list(const std::vector<T>& xs, std::string& out) {
  out.push_back('[');
  bool first = true;
  for (const auto& x : xs) {
    if (!first) out.push_back(',');
    first = false;
    write_json(x, out);
  }
  out.push_back(']');
}

template <class T>
void write_json(const T& x, std::string& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    write_json_string(x, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += x ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));  // the pointer pair form goes through a replace
  } else if constexpr (std::is_same_v<T, float>) {
    write_json_f32(x, out);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (x) {
      write_json(*x, out);
    } else {
      out += "null";
    }
  } else if constexpr (sql::describe::IsVector<T>::value) {
    write_json_list(x, out);
  } else {
    static_assert(names_need_no_escape<T>(), "each key is written as it is");
    out.push_back('{');
    bool first = true;
    sql::describe::for_each_field(x, [&](std::string_view name, const auto& field) {
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out.append(name);
      out.append("\":", 2);
      write_json(field, out);
    });
    out.push_back('}');
  }
}

// What to_id_form<TextId> and write_json give of a T that client::read_value reads from `v`,
// written straight from `v` in one walk; false as soon as `v` is not one it reads as a T (the
// checks are read_value's own, made where each field or item is written).
template <class T>
bool write_json_from_value(const sql::Value& v, std::string& out);

// `,"name":` of field I of T, made once; the first field's goes without its comma.
template <class T, std::size_t I>
struct KeyPrefix {
  static constexpr std::string_view kName = sql::describe::field_names<T>()[I];
  static constexpr auto kText = [] {
    std::array<char, kName.size() + 4> text{};
    text[0] = ',';
    text[1] = '"';
    for (std::size_t i = 0; i < kName.size(); ++i) text[i + 2] = kName[i];
    text[kName.size() + 2] = '"';
    text[kName.size() + 3] = ':';
    return text;
  }();
};

// Writes field I's key and colon, with the comma before it for every field but the first.
template <class T, std::size_t I>
void append_key_prefix(std::string& out) {
  constexpr auto& prefix = KeyPrefix<T, I>::kText;
  if constexpr (I > 0) {
    out.append(prefix.data(), prefix.size());
  } else {
    out.append(prefix.data() + 1, prefix.size() - 1);
  }
}

// The order of two keys, as the engine's object orders them; most differ in their first byte.
inline int key_order(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  return a.compare(b);
}

template <class T>
bool write_record_from_value(const sql::Value& v, std::string& out) {
  namespace rd = client::read_detail;
  if constexpr (!rd::reads_as_record<T>()) {
    return false;
  } else {
    const auto* o = std::get_if<sql::Object>(&v.variant());
    if (o == nullptr) return false;
    if constexpr (rd::HasJsonDecoder<T>) {
      if (!value_read_check(sql::DecodeTag<T>{}, *o)) return false;
    }
    constexpr auto names = sql::describe::field_names<T>();
    constexpr auto order = fields_in_key_order<T>();
    // Entries and field names both run in key order: one walk finds each field's entry.
    std::array<const sql::Value*, names.size()> slots{};
    std::size_t k = 0;
    for (const auto& [key, value] : o->entries) {
      int c = -1;
      while (k < order.size() && (c = key_order(names[order[k]], key)) < 0) ++k;
      if (k == order.size()) break;
      if (c == 0) slots[order[k]] = &value;
    }
    out.push_back('{');
    bool ok = true;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<names.size()>>([&](auto I) {
      using D = boost::mp11::mp_at_c<sql::describe::Members<T>, I>;
      using F = std::remove_cvref_t<decltype(std::declval<const T&>().*D::pointer)>;
      if (!ok) return;
      append_key_prefix<T, I>(out);
      const sql::Value* field = slots[I];
      if (field == nullptr || (sql::describe::IsOptional<F>::value && rd::is_none_or_null(*field))) {
        ok = sql::describe::IsOptional<F>::value;  // absent: the optional's default
        out += "null";
      } else if constexpr (std::is_same_v<F, std::string>) {
        ok = rd::text_fits(*field, sql::json_text_nul_free<T>(names[I]));
        if (ok) write_json_string(std::get<sql::Strand>(field->variant()).value, out);
      } else {
        ok = write_json_from_value<F>(*field, out);
      }
    });
    if (!ok) return false;
    out.push_back('}');
    return true;
  }
}

template <class T>
bool write_json_from_value(const sql::Value& v, std::string& out) {
  namespace rd = client::read_detail;
  const auto& variant = v.variant();
  if constexpr (std::is_same_v<T, StoredId>) {
    if (!rd::thing_fits(v)) return false;
    // The command-facing id: entity_id_text, without its copy.
    const sql::Id& id = std::get<sql::Thing>(variant).id;
    if (const auto* text = std::get_if<std::string>(&id)) {
      write_json_string(*text, out);
    } else {
      write_json_string(entity_id_text(id), out);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!rd::text_fits(v, false)) return false;
    write_json_string(std::get<sql::Strand>(variant).value, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!rd::fits<bool>(v)) return false;
    out += std::get<bool>(variant) ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    if (!rd::integer_fits<T>(v)) return false;
    write_json(static_cast<T>(std::get<std::int64_t>(std::get<sql::Number>(variant))), out);
  } else if constexpr (std::is_same_v<T, float>) {
    if (!rd::float_fits<T>(v)) return false;
    write_json_f32(static_cast<float>(*rd::number_as_double(v)), out);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (rd::is_none_or_null(v)) {
      out += "null";
    } else {
      return write_json_from_value<typename T::value_type>(v, out);
    }
  } else if constexpr (sql::describe::IsVector<T>::value) {
    const auto* a = std::get_if<sql::Array>(&variant);
    if (a == nullptr) return false;
    out.push_back('[');
    bool first = true;
    for (const auto& item : a->values) {
      if (!first) out.push_back(',');
      first = false;
      if (!write_json_from_value<typename T::value_type>(item, out)) return false;
    }
    out.push_back(']');
  } else {
    static_assert(names_need_no_escape<T>(), "each key is written as it is");
    return write_record_from_value<T>(v, out);
  }
  return true;
}

// The same reply text written straight from a record's stored bytes (engine/sql/stored/plain_form.h),
// in one walk of them, with the same checks: false wherever write_json_from_value would answer false
// for the value those bytes decode to, and also wherever a record is not its own answer
// (sql::stored::stored_record_is_answer: another kind than plain data, deeper nesting, the edge
// marker, damage). Then the caller reads the records as values, the road that decides and words
// the answer.
namespace stored_write {

using sql::stored::PlainCursor;
using sql::stored::PlainHead;
using sql::stored::PlainKind;

inline bool none_or_null(const PlainHead& h) { return h.kind == PlainKind::None || h.kind == PlainKind::Null; }

// The text of a head: one the cursor found plain (PlainHead::text_plain) goes in with its quotes in
// one write, without a second look at its bytes; any other through write_json_string's escapes.
inline void write_head_text(const PlainHead& h, std::string& out) {
  if (!h.text_plain) {
    write_json_string(h.text, out);
    return;
  }
  write_json_plain_string(h.text, out);
}

// An integer's decimal digits written in place at the end of `out`, as write_json writes them.
inline void write_integer(std::int64_t x, std::string& out) {
  constexpr std::size_t kMost = 20;  // a sign and 19 digits
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + kMost, [&](char* p, std::size_t) {
    return static_cast<std::size_t>(std::to_chars(p + at, p + at + kMost, x).ptr - p);
  });
}

// Whether a head's text holds a NUL; a plain one holds none.
inline bool text_has_nul(const PlainHead& h) { return !h.text_plain && h.text.find('\0') != std::string_view::npos; }

// The texts a record's fields are written in before they are put in field order, one for each
// level of records (a record's fields, then the records inside them, each in the next), kept for
// the records after it.
struct Fields {
  std::array<std::string, sql::stored::kStoredFormLevels + 1> texts;
  std::size_t depth = 0;
};

// The next level of `fields` while a record is written.
class FieldsLevel {
 public:
  explicit FieldsLevel(Fields& fields) : fields_(fields) { ++fields_.depth; }
  ~FieldsLevel() { --fields_.depth; }
  FieldsLevel(const FieldsLevel&) = delete;
  FieldsLevel& operator=(const FieldsLevel&) = delete;

 private:
  Fields& fields_;
};

// `levels` is how deep the value whose head `h` is may still nest, itself at 1.
template <class T>
bool value(PlainCursor& c, const PlainHead& h, std::string& out, Fields& fields, unsigned levels);

// Field I of T, its head read: as write_record_from_value writes a present field's value.
template <class T, std::size_t I>
bool field(PlainCursor& c, const PlainHead& h, std::string& out, Fields& fields, unsigned levels) {
  using D = boost::mp11::mp_at_c<sql::describe::Members<T>, I>;
  using F = std::remove_cvref_t<decltype(std::declval<const T&>().*D::pointer)>;
  constexpr std::string_view name = sql::describe::field_names<T>()[I];
  if constexpr (sql::describe::IsOptional<F>::value) {
    if (none_or_null(h)) {
      out.append(std::string_view("null"));  // the optional's default
      return true;
    }
  }
  if constexpr (std::is_same_v<F, std::string>) {
    if (h.kind != PlainKind::Strand) return false;
    if (sql::json_text_nul_free<T>(name) && text_has_nul(h)) return false;
    write_head_text(h, out);
    return true;
  } else {
    return value<F>(c, h, out, fields, levels);
  }
}

// Whether a value under "id" keeps its record from being read (value_read_check): a record id
// holding NUL.
inline bool refused_id(const PlainHead& h) { return h.kind == PlainKind::Thing && h.text_id && text_has_nul(h); }

// Whether `key` is field I's name: the name's length is known here, so its bytes are compared
// in place, without a call.
template <class T, std::size_t I>
bool key_is(std::string_view key) {
  constexpr std::string_view name = sql::describe::field_names<T>()[I];
  return key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0;
}

// The index of the field of T named `key`, or T's field count for a key of no field.
template <class T>
std::size_t field_named(std::string_view key) {
  constexpr std::size_t n = sql::describe::field_names<T>().size();
  std::size_t found = n;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((key_is<T, I>(key) && ((found = I), true)) || ...);
  }(std::make_index_sequence<n>{});
  return found;
}

// The index of T's field "id", or T's field count.
template <class T>
constexpr std::size_t id_field() {
  constexpr auto names = sql::describe::field_names<T>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "id") return i;
  }
  return names.size();
}

// The length of every field's `,"name":` together, the first field's without its comma.
template <class T>
constexpr std::size_t key_prefixes_size() {
  std::size_t size = 0;
  for (std::string_view name : sql::describe::field_names<T>()) size += name.size() + 4;
  return size - 1;
}

// How a field's text goes into its record's reply text once every entry of the record is read.
// Null is also a field not met: an optional's default, and a required one keeps the record out.
enum class FieldForm : std::uint8_t { Null, Quoted, Level, Unsigned, True, False };

// Where a field's text is: a plain text of the stored bytes (Quoted: `text`, `a` bytes), a stretch
// of the record's level text (Level: from `a` to `b`), or a number (Unsigned: `a`).
struct FieldPiece {
  const char* text;
  std::size_t a;
  std::size_t b;
};

// The field type under an optional, and which forms a field of type F may take.
template <class F>
struct FieldShape {
  using Plain = F;
};
template <class F>
struct FieldShape<std::optional<F>> {
  using Plain = F;
};
template <class F>
using PlainField = typename FieldShape<F>::Plain;
template <class F>
constexpr bool kQuotedField = std::is_same_v<PlainField<F>, std::string> || std::is_same_v<PlainField<F>, StoredId>;
template <class F>
constexpr bool kBoolField = std::is_same_v<PlainField<F>, bool>;
template <class F>
constexpr bool kUnsignedField = std::is_integral_v<PlainField<F>> && std::is_unsigned_v<PlainField<F>> && !kBoolField<F>;

// The decimal digits of `x`, an unsigned P, as std::to_chars writes them.
template <class P>
unsigned decimal_digits(std::uint64_t x) {
  constexpr unsigned kMost = std::numeric_limits<P>::digits10 + 1;
  unsigned digits = 1;
  for (std::uint64_t bound = 10; digits < kMost && x >= bound; bound *= 10) ++digits;
  return digits;
}
inline char* put_decimal(char* p, std::uint64_t x, unsigned digits) {
  char* end = p + digits;
  do {
    *--end = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x != 0);
  return p + digits;
}

// Field I of T, its head read: where its text is, as field() would write it. A plain text, a
// number or a boolean is left where it is, to be written once into the reply; anything else is
// written into `own`, the record's level text.
template <class T, std::size_t I>
bool take_field(PlainCursor& c, const PlainHead& h, std::string& own, Fields& fields, unsigned levels, FieldForm& form,
                FieldPiece& piece) {
  using F = sql::describe::FieldType<T, I>;
  using P = PlainField<F>;
  constexpr std::string_view name = sql::describe::field_names<T>()[I];
  if constexpr (sql::describe::IsOptional<F>::value) {
    if (none_or_null(h)) {
      form = FieldForm::Null;
      return true;
    }
  }
  if constexpr (std::is_same_v<P, std::string>) {
    if (h.kind != PlainKind::Strand) return false;
    if constexpr (std::is_same_v<F, std::string> && sql::json_text_nul_free<T>(name)) {
      if (text_has_nul(h)) return false;
    }
    if (h.text_plain) {
      form = FieldForm::Quoted;
      piece.text = h.text.data();
      piece.a = h.text.size();
      return true;
    }
  } else if constexpr (std::is_same_v<P, StoredId>) {
    if (h.kind != PlainKind::Thing) return false;
    if (h.text_id && h.text_plain) {
      form = FieldForm::Quoted;
      piece.text = h.text.data();
      piece.a = h.text.size();
      return true;
    }
  } else if constexpr (kBoolField<F>) {
    if (h.kind != PlainKind::Bool) return false;
    form = h.boolean ? FieldForm::True : FieldForm::False;
    return true;
  } else if constexpr (kUnsignedField<F>) {
    if (h.kind != PlainKind::Int || !std::in_range<P>(h.integer)) return false;  // a Float is a type error even when whole
    form = FieldForm::Unsigned;
    piece.a = static_cast<std::size_t>(h.integer);
    return true;
  }
  piece.a = own.size();
  if (!field<T, I>(c, h, own, fields, levels)) return false;
  piece.b = own.size();
  form = FieldForm::Level;
  return true;
}

// The length of field I's text in the reply.
template <class T, std::size_t I>
std::size_t piece_size(FieldForm form, const FieldPiece& piece) {
  using F = sql::describe::FieldType<T, I>;
  if constexpr (kQuotedField<F>) {
    if (form == FieldForm::Quoted) return piece.a + 2;
  }
  if constexpr (kUnsignedField<F>) {
    if (form == FieldForm::Unsigned) return decimal_digits<PlainField<F>>(piece.a);
  }
  if constexpr (kBoolField<F>) {
    if (form == FieldForm::True) return 4;
    if (form == FieldForm::False) return 5;
  }
  if (form == FieldForm::Level) return piece.b - piece.a;
  return 4;  // null
}

// Field I's key and text written at `p`.
template <class T, std::size_t I>
char* put_piece(char* p, FieldForm form, const FieldPiece& piece, const std::string& own) {
  using F = sql::describe::FieldType<T, I>;
  constexpr auto& prefix = KeyPrefix<T, I>::kText;
  if constexpr (I > 0) {
    std::memcpy(p, prefix.data(), prefix.size());
    p += prefix.size();
  } else {
    std::memcpy(p, prefix.data() + 1, prefix.size() - 1);
    p += prefix.size() - 1;
  }
  if constexpr (kQuotedField<F>) {
    if (form == FieldForm::Quoted) {
      *p++ = '"';
      if (piece.a != 0) std::memcpy(p, piece.text, piece.a);
      p += piece.a;
      *p++ = '"';
      return p;
    }
  }
  if constexpr (kUnsignedField<F>) {
    if (form == FieldForm::Unsigned) return put_decimal(p, piece.a, decimal_digits<PlainField<F>>(piece.a));
  }
  if constexpr (kBoolField<F>) {
    if (form == FieldForm::True) {
      std::memcpy(p, "true", 4);
      return p + 4;
    }
    if (form == FieldForm::False) {
      std::memcpy(p, "false", 5);
      return p + 5;
    }
  }
  if (form == FieldForm::Level) {
    const std::size_t size = piece.b - piece.a;
    if (size != 0) std::memcpy(p, own.data() + piece.a, size);
    return p + size;
  }
  std::memcpy(p, "null", 4);
  return p + 4;
}

// Whether any field of T is named as the edge marker.
template <class T>
constexpr bool a_field_is_the_cut_key() {
  for (std::string_view name : sql::describe::field_names<T>()) {
    if (name == sql::stored::kStoredFormCutKey) return true;
  }
  return false;
}

// A record's entries come in key order, and the fields' names are tried in that order: the next
// key is compared with the next name alone, in place, a name it passes being a field left out. A
// key no name after it matches (one of no field, a repeated or an out-of-order one) and every key
// after it are looked up among all the names by their length and bytes; a repeated key's later
// value wins, as the decoder keeps it. Each field's place is noted as it is read (texts, numbers
// and booleans left in the stored bytes, anything else written in the record's level of
// `fields`); then the fields are put in field order with their keys, in one write of the record's
// whole text. `top`: the record read, whose edge marker a read cuts.
template <class T>
bool record(PlainCursor& c, const PlainHead& h, std::string& out, Fields& fields, unsigned levels, bool top) {
  namespace rd = client::read_detail;
  if constexpr (!rd::reads_as_record<T>()) {
    return false;
  } else {
    static_assert(names_need_no_escape<T>(), "each key is written as it is");
    static_assert(!a_field_is_the_cut_key<T>(), "a key matching a field's name is never the edge marker");
    if (h.kind != PlainKind::Object || levels == 0) return false;
    // No entry's value fits below a record at its last level: any entry keeps it out.
    if (levels < 2 && h.count > 0) return false;
    constexpr std::size_t n = sql::describe::field_names<T>().size();
    constexpr std::size_t id = id_field<T>();
    constexpr auto order = fields_in_key_order<T>();
    if (fields.depth == fields.texts.size()) return false;  // deeper than any record within its levels
    std::string& own = fields.texts[fields.depth];
    own.clear();
    const FieldsLevel level(fields);
    std::array<FieldForm, n> forms{};
    std::array<FieldPiece, n> pieces;  // each read only where its form says it was met
    PlainHead item;  // each head read sets what its kind is read by: one for every field
    // Field I's entry, its key read.
    const auto take = [&](auto I) {
      if (!c.quick_head(item)) return false;
      if constexpr (rd::HasJsonDecoder<T> && I == id) {
        if (refused_id(item)) return false;
      }
      return take_field<T, I>(c, item, own, fields, levels - 1, forms[I], pieces[I]);
    };
    // Any entry, its key read: a key that is a field's name is plain text; any other is checked
    // as the cursor checks it.
    const auto entry = [&](const char* key_at, std::size_t key_size) {
      const std::string_view key(key_at, key_size);
      constexpr std::string_view kCut = sql::stored::kStoredFormCutKey;
      if (top && key_size == kCut.size() && std::memcmp(key_at, kCut.data(), kCut.size()) == 0) return false;
      const std::size_t index = field_named<T>(key);
      if (index == n) {
        if (!PlainCursor::text_is_plain(key)) return false;
        if constexpr (rd::HasJsonDecoder<T>) {
          if (key == "id") {
            const PlainCursor::Mark at = c.mark();
            PlainHead id_head;
            if (!c.head(id_head) || refused_id(id_head)) return false;
            c.seek(at);
          }
        }
        return c.skip(levels - 1);
      }
      bool ok = false;
      boost::mp11::mp_with_index<n>(index, [&](auto I) { ok = take(I); });
      return ok;
    };
    // The key is taken apart into its pointer and size as soon as it is read: a copy of the view
    // as one 16-byte load of what the cursor had just stored as two halves stalls the loop.
    std::uint64_t read = 0;
    bool held = false;  // a key read and not yet matched
    const char* key_at = nullptr;
    std::size_t key_size = 0;
    bool ok = true;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto K) {
      constexpr std::size_t I = order[K];
      if (!ok) return;
      if (!held) {
        if (read == h.count) return;
        std::string_view key;
        if (!c.unchecked_key(key)) {
          ok = false;
          return;
        }
        key_at = key.data();
        key_size = key.size();
        ++read;
        held = true;
      }
      if (!key_is<T, I>(std::string_view(key_at, key_size))) return;  // field I left out here
      held = false;
      ok = take(std::integral_constant<std::size_t, I>{});
    });
    if (!ok || (held && !entry(key_at, key_size))) return false;
    for (; read < h.count; ++read) {
      std::string_view key;
      if (!c.unchecked_key(key) || !entry(key.data(), key.size())) return false;
    }
    c.close();
    constexpr std::size_t kKeysSize = key_prefixes_size<T>();
    std::size_t size = kKeysSize + 2;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
      if (!sql::describe::IsOptional<sql::describe::FieldType<T, I>>::value && forms[I] == FieldForm::Null) ok = false;
      size += piece_size<T, I>(forms[I], pieces[I]);
    });
    if (!ok) return false;
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + size, [&](char* text, std::size_t) {
      char* p = text + start;
      *p++ = '{';
      boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) { p = put_piece<T, I>(p, forms[I], pieces[I], own); });
      *p = '}';
      return start + size;
    });
    return true;
  }
}

template <class T>
bool value(PlainCursor& c, const PlainHead& h, std::string& out, Fields& fields, unsigned levels) {
  if (levels == 0) return false;
  if constexpr (std::is_same_v<T, StoredId>) {
    if (h.kind != PlainKind::Thing) return false;
    if (h.text_id) {
      write_head_text(h, out);
    } else {
      write_json_string(entity_id_text(sql::Id(h.integer)), out);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (h.kind != PlainKind::Strand) return false;
    write_head_text(h, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (h.kind != PlainKind::Bool) return false;
    out.append(h.boolean ? std::string_view("true") : std::string_view("false"));
  } else if constexpr (std::is_integral_v<T>) {
    if (h.kind != PlainKind::Int) return false;  // a Float is a type error even when whole
    if (!std::in_range<T>(h.integer)) return false;
    write_integer(h.integer, out);
  } else if constexpr (std::is_same_v<T, float>) {
    namespace rd = client::read_detail;
    if (h.kind != PlainKind::Int && h.kind != PlainKind::Float) return false;
    const double number = h.kind == PlainKind::Int ? static_cast<double>(h.integer) : h.real;
    if (!rd::double_fits<T>(number)) return false;
    write_json_f32(static_cast<float>(number), out);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (none_or_null(h)) {
      out.append(std::string_view("null"));
    } else {
      return value<typename T::value_type>(c, h, out, fields, levels);
    }
  } else if constexpr (sql::describe::IsVector<T>::value) {
    if (h.kind != PlainKind::Array) return false;
    out.push_back('[');
    for (std::uint64_t i = 0; i < h.count; ++i) {
      if (i > 0) out.push_back(',');
      PlainHead item;
      if (!c.head(item) || !value<typename T::value_type>(c, item, out, fields, levels - 1)) return false;
    }
    c.close();
    out.push_back(']');
  } else {
    return record<T>(c, h, out, fields, levels, false);
  }
  return true;
}

// The records of `part`, each one T, as reply texts after one another, a comma between two and
// one before the first where the part follows others.
template <class T>
bool records(sql::stored::RecordBatch part, std::string& out, bool after_others) {
  Fields fields;
  std::span<const std::uint8_t> bytes;
  for (std::uint64_t i = 0; i < part.count(); ++i) {
    if (!part.next(bytes)) return false;
    PlainCursor c(bytes, true);
    PlainHead h;
    if (i > 0 || after_others) out.push_back(',');
    if (!c.head(h) || !record<T>(c, h, out, fields, sql::stored::kStoredFormLevels, true) || !c.at_end()) return false;
  }
  return part.at_end();
}

}  // namespace stored_write

// A batch of stored records (engine/sql/stored/record_batch.h), each one T, as the reply text of a
// list of T; a large batch in two parts at once (stored_reply_parts.h).
template <class T>
bool write_json_from_stored(const sql::Value& records, std::string& out) {
  const auto* bytes = std::get_if<sql::Bytes>(&records.variant());
  if (bytes == nullptr) return false;
  auto batch = sql::stored::RecordBatch::of(bytes->bytes);
  if (!batch) return false;
  // The reply is about as long as the records' stored bytes (the batch holds them and their
  // lengths): one room for it, not a doubling and a copy of all of it each time it fills.
  out.reserve(out.size() + bytes->bytes.size() + 2);
  out.push_back('[');
  if (!write_in_parts(*batch, out, &stored_write::records<T>)) return false;
  out.push_back(']');
  return true;
}

template <class T>
std::string to_json_text(const T& x) {
  std::string out;
  write_json(x, out);
  return out;
}

}  // namespace tolvane::desktop::models::codec

namespace tolvane::desktop::models {

template <class T>
Decoded<T> from_json(Json j) {
  return codec::decode<T>(std::move(j));
}
template <class T>
std::optional<T> from_json_text_key(std::string_view text, std::string_view key) {
  return text_read::value_under<T>(text, key);
}
template <class T>
void to_json(const T& x, std::string& out) {
  codec::write_json(x, out);
}
template <class T>
std::string to_json(const T& x) {
  return codec::to_json_text(x);
}
template <class T>
bool to_json_from_value(const sql::Value& v, std::string& out) {
  const std::size_t start = out.size();
  if (codec::write_json_from_value<T>(v, out)) return true;
  out.resize(start);
  return false;
}
template <class T>
bool to_json_from_stored(const sql::Value& records, std::string& out) {
  const std::size_t start = out.size();
  if (codec::write_json_from_stored<T>(records, out)) return true;
  out.resize(start);
  return false;
}
template <class T>
RecordsWriter stored_records_writer() {
  return &codec::stored_write::records<T>;
}
template <class T>
Result<sql::Value> to_value(const T& x) {
  return codec::encode_value(x);
}
template <class T>
  requires(!std::is_reference_v<T>)
Result<sql::Value> to_value(T&& x) {
  return codec::encode_value(std::move(x));
}
template <class T>
  requires(!std::is_reference_v<T> && std::same_as<typename T::Form, TextId>)
Result<sql::Value> to_stored_value(T&& x) {
  using Stored = InForm<StoredId, T>;
  sql::Value out;
  codec::put_as<Stored, Stored>(out, std::move(x));
  return out;
}
template <KeyedRecord R>
Decoded<R> json_decode(sql::DecodeTag<R>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<R>(std::move(j), c);
}

}  // namespace tolvane::desktop::models

// The codecs of one family, made once in the family's own .cpp: both forms and lists of them
// from JSON, the command-facing form and its lists straight from argument text and as reply
// text, the stored form and its lists as engine values and as reply text from those values.
#define TOLVANE_MODELS_FAMILY_CODECS(Family)                                                         \
  template Decoded<Family<StoredId>> from_json<Family<StoredId>>(Json);                              \
  template Decoded<Family<TextId>> from_json<Family<TextId>>(Json);                                  \
  template Decoded<std::vector<Family<StoredId>>> from_json<std::vector<Family<StoredId>>>(Json);    \
  template Decoded<std::vector<Family<TextId>>> from_json<std::vector<Family<TextId>>>(Json);        \
  template std::optional<Family<TextId>> from_json_text_key<Family<TextId>>(std::string_view, std::string_view); \
  template std::optional<std::vector<Family<TextId>>> from_json_text_key<std::vector<Family<TextId>>>(        \
      std::string_view, std::string_view);                                                           \
  template void to_json<Family<TextId>>(const Family<TextId>&, std::string&);                        \
  template std::string to_json<Family<TextId>>(const Family<TextId>&);                               \
  template void to_json<std::vector<Family<TextId>>>(const std::vector<Family<TextId>>&, std::string&); \
  template std::string to_json<std::vector<Family<TextId>>>(const std::vector<Family<TextId>>&);     \
  template bool to_json_from_value<Family<StoredId>>(const sql::Value&, std::string&);                \
  template bool to_json_from_value<std::vector<Family<StoredId>>>(const sql::Value&, std::string&);   \
  template bool to_json_from_stored<Family<StoredId>>(const sql::Value&, std::string&);               \
  template RecordsWriter stored_records_writer<Family<StoredId>>();                                  \
  template Result<sql::Value> to_value<Family<StoredId>>(const Family<StoredId>&);                    \
  template Result<sql::Value> to_value<std::vector<Family<StoredId>>>(const std::vector<Family<StoredId>>&); \
  template Result<sql::Value> to_value<Family<StoredId>>(Family<StoredId>&&);                        \
  template Result<sql::Value> to_stored_value<Family<TextId>>(Family<TextId>&&)

// And the id rule of a keyed family's decoder, for both forms.
#define TOLVANE_MODELS_KEYED_DECODERS(Family)                                                          \
  template Decoded<Family<StoredId>> json_decode<Family<StoredId>>(sql::DecodeTag<Family<StoredId>>, Json&&, \
                                                                   sql::DecodeContext&);             \
  template Decoded<Family<TextId>> json_decode<Family<TextId>>(sql::DecodeTag<Family<TextId>>, Json&&,       \
                                                               sql::DecodeContext&)
