// Caller types read straight from the stored bytes of a whole-table select's records (the stored
// form, engine/eval/statements/select_stored.h), each record walked once, with no engine value
// built in between.
//
//   sql::Value reply = ...;  // one Bytes value: the records' batch (engine/sql/stored/record_batch.h)
//   std::optional<std::vector<Room>> rooms = client::read_stored_records<Room>(reply);
//   bool read = client::read_stored_batch<Room>(page, rooms_so_far);  // one page more, appended
//
// The quick road of the stored form: it takes only records that are their own answer
// (sql::stored::stored_record_is_answer) and that read_value (read_value.h) would read to the same
// record from the values those bytes decode to, by its rules, and answers nullopt for anything
// else; the caller then reads the records as values, the road that decides and words the answer.
// Record types with a JSON decoder of their own never take it (stored_readable). Pure; thread-safe.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/mp11.hpp>

#include "client/decode/read_value.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"

namespace tolvane::client {

// Whether a list of T is asked for in the stored form: a record read by its field table alone.
template <class T>
constexpr bool stored_readable() {
  return !read_detail::HasJsonDecoder<T> && sql::describe::is_record_with_fields<T>();
}

namespace stored_read {

using sql::stored::PlainCursor;
using sql::stored::PlainHead;
using sql::stored::PlainKind;
using sql::describe::fields_in_key_order;

inline bool none_or_null(const PlainHead& h) { return h.kind == PlainKind::None || h.kind == PlainKind::Null; }

// `levels` is how deep the value whose head `h` is may still nest, itself at 1.
template <class T>
bool read(PlainCursor& c, const PlainHead& h, T& out, unsigned levels);

// A record's entries, met in key order, each into its field; `top`: the record read, whose edge
// marker a read cuts. Keys out of order (never stored so) leave it to the values' road.
template <class T>
bool read_record(PlainCursor& c, const PlainHead& h, T& out, unsigned levels, bool top) {
  if (h.kind != PlainKind::Object || levels == 0) return false;
  constexpr auto names = sql::describe::field_names<T>();
  constexpr auto order = fields_in_key_order<T>();
  constexpr std::size_t n = names.size();
  std::array<bool, n> met{};
  std::size_t k = 0;
  std::string_view previous;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    std::string_view key;
    if (!c.key(key)) return false;
    if (top && key == sql::stored::kStoredFormCutKey) return false;
    int cmp = -1;
    while (k < n && (cmp = names[order[k]].compare(key)) < 0) ++k;
    if (k == n || cmp != 0) {
      // An entry that names no field, passed over once it is seen to follow the one before.
      if (i > 0 && previous.compare(key) >= 0) return false;
      previous = key;
      if (!c.skip(levels - 1)) return false;
      continue;
    }
    // A field's name follows whatever came before it unchecked: the names ascend, each one met
    // moves k past it, and an entry passed over stopped k at a name above it.
    previous = key;
    const std::size_t at = order[k++];
    PlainHead item;
    if (levels < 2 || !c.head(item)) return false;
    bool ok = false;
    boost::mp11::mp_with_index<n>(at, [&](auto I) {
      using M = read_detail::FieldType<T, I>;
      auto& field = out.*read_detail::FieldAt<T, I>::pointer;
      if constexpr (sql::describe::IsOptional<M>::value) {
        if (none_or_null(item)) {
          ok = true;  // absent: the record's default stays
          return;
        }
      }
      if constexpr (std::is_same_v<M, std::string>) {
        ok = item.kind == PlainKind::Strand &&
             (!sql::json_text_nul_free<T>(names[I]) || item.text.find('\0') == std::string_view::npos);
        if (ok) field.assign(item.text);
      } else {
        ok = read<M>(c, item, field, levels - 1);
      }
    });
    if (!ok) return false;
    met[at] = true;
  }
  c.close();
  // A missing required field leaves the quick road, as it does read_value's.
  bool whole = true;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto I) {
    if constexpr (!sql::describe::IsOptional<read_detail::FieldType<T, I>>::value) {
      if (!met[I]) whole = false;
    }
  });
  return whole;
}

template <class T>
bool read(PlainCursor& c, const PlainHead& h, T& out, unsigned levels) {
  if (levels == 0) return false;
  if constexpr (std::is_same_v<T, bool>) {
    if (h.kind != PlainKind::Bool) return false;
    out = h.boolean;
  } else if constexpr (std::is_integral_v<T>) {
    if (h.kind != PlainKind::Int) return false;  // a Float is a type error even when whole
    if (!std::in_range<T>(h.integer)) return false;
    out = static_cast<T>(h.integer);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (h.kind != PlainKind::Int && h.kind != PlainKind::Float) return false;
    const sql::Value number(h.kind == PlainKind::Int ? sql::Number(h.integer) : sql::Number(h.real));
    if (!read_detail::float_fits<T>(number)) return false;
    out = static_cast<T>(*read_detail::number_as_double(number));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (h.kind != PlainKind::Strand) return false;
    out.assign(h.text);
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (none_or_null(h)) {
      out.reset();
      return true;
    }
    return read<typename T::value_type>(c, h, out.emplace(), levels);
  } else if constexpr (sql::describe::IsVector<T>::value) {
    if (h.kind != PlainKind::Array) return false;
    out.clear();
    // Each item takes two bytes at least: a damaged count reserves no more than the bytes hold.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(h.count, c.left() / 2)));
    for (std::uint64_t i = 0; i < h.count; ++i) {
      PlainHead item;
      if (!c.head(item) || !read<typename T::value_type>(c, item, out.emplace_back(), levels - 1)) return false;
    }
    c.close();
  } else if constexpr (std::is_same_v<T, sql::Thing>) {
    if (h.kind != PlainKind::Thing) return false;
    out.tb.assign(h.table);
    if (h.text_id) {
      out.id = sql::Id(std::string(h.text));
    } else {
      out.id = sql::Id(h.integer);
    }
  } else if constexpr (stored_readable<T>()) {
    return read_record<T>(c, h, out, levels, false);
  } else {
    return false;  // a type without a quick road, or with a decoder of its own
  }
  return true;
}

}  // namespace stored_read

// Every record of the batch in `bytes` appended to `out` as a T, where each is its own answer and
// reads as a T; false otherwise, with `out` holding some of them.
template <class T>
bool read_stored_batch(std::span<const std::uint8_t> bytes, std::vector<T>& out) {
  static_assert(stored_readable<T>());
  auto batch = sql::stored::RecordBatch::of(bytes);
  if (!batch) return false;
  // Pages of one answer come one after another: room grows by doubling, as emplace_back's would.
  const std::size_t need = out.size() + static_cast<std::size_t>(batch->count());
  if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < batch->count(); ++i) {
    if (!batch->next(record)) return false;
    sql::stored::PlainCursor c(record);
    sql::stored::PlainHead h;
    if (!c.head(h) || !stored_read::read_record<T>(c, h, out.emplace_back(), sql::stored::kStoredFormLevels, true) ||
        !c.at_end())
      return false;
  }
  return batch->at_end();
}

// Every record of `records` (one Bytes value holding a batch of them) as a T, where each is its
// own answer and reads as a T; else nullopt.
template <class T>
std::optional<std::vector<T>> read_stored_records(const sql::Value& records) {
  const auto* bytes = std::get_if<sql::Bytes>(&records.variant());
  if (bytes == nullptr) return std::nullopt;
  std::vector<T> out;
  if (!read_stored_batch(bytes->bytes, out)) return std::nullopt;
  return out;
}

}  // namespace tolvane::client
