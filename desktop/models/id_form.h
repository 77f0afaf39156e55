// A record moved from one id form to the other, field by field through the two field tables:
//
//   RoomModel stored = to_id_form<StoredId>(std::move(room_from_page));   // "r1" -> room:⟨r1⟩
//   RoomEntity shown = to_id_form<TextId>(std::move(stored));              // room:⟨r1⟩ -> "r1"
//
// A text id becomes a text id part of the record's own table (verbatim, nothing parsed); a
// stored id gives its command-facing text (entity_id_text). Nested records and lists follow the
// same rule; every other field moves as it is. Pure.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include <boost/mp11.hpp>

#include "desktop/models/codec.h"
#include "engine/sql/describe/traits.h"

namespace tolvane::desktop::models {

template <class ToForm, template <class> class Family, class FromForm>
Family<ToForm> to_id_form(Family<FromForm> from);

// The record type R of the other form.
template <class ToForm, class R>
struct InFormOf;
template <class ToForm, template <class> class Family, class FromForm>
struct InFormOf<ToForm, Family<FromForm>> {
  using type = Family<ToForm>;
};
template <class ToForm, class R>
using InForm = typename InFormOf<ToForm, R>::type;

// A list, record by record.
template <class ToForm, class R>
std::vector<InForm<ToForm, R>> to_id_form(std::vector<R> from) {
  std::vector<InForm<ToForm, R>> out;
  out.reserve(from.size());
  for (auto& r : from) out.push_back(to_id_form<ToForm>(std::move(r)));
  return out;
}

namespace id_form_detail {

// `field` of a record of table `table` as the type `To`.
template <class To, class From>
To convert_field(std::string_view table, From&& field) {
  using F = std::remove_cvref_t<From>;
  if constexpr (std::is_same_v<To, F>) {
    return std::forward<From>(field);
  } else if constexpr (std::is_same_v<To, StoredId> && std::is_same_v<F, TextId>) {
    return thing_from_text_id(table, field);
  } else if constexpr (std::is_same_v<To, TextId> && std::is_same_v<F, StoredId>) {
    return entity_id_text(field.id);
  } else if constexpr (sql::describe::IsVector<To>::value) {
    To out;
    out.reserve(field.size());
    for (auto& x : field) out.push_back(convert_field<typename To::value_type>(table, std::move(x)));
    return out;
  } else {
    return to_id_form<typename To::Form>(std::move(field));
  }
}

}  // namespace id_form_detail

template <class ToForm, template <class> class Family, class FromForm>
Family<ToForm> to_id_form(Family<FromForm> from) {
  using To = Family<ToForm>;
  using From = Family<FromForm>;
  static_assert(sql::describe::field_names<To>() == sql::describe::field_names<From>());
  if constexpr (std::is_same_v<ToForm, FromForm>) {
    return from;
  } else {
    To to{};
    using ToMembers = sql::describe::Members<To>;
    using FromMembers = sql::describe::Members<From>;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<sql::describe::field_count<To>>>([&](auto i) {
      constexpr auto to_field = boost::mp11::mp_at_c<ToMembers, decltype(i)::value>::pointer;
      constexpr auto from_field = boost::mp11::mp_at_c<FromMembers, decltype(i)::value>::pointer;
      using F = std::remove_cvref_t<decltype(to.*to_field)>;
      to.*to_field = id_form_detail::convert_field<F>(kTableOf<To>, std::move(from.*from_field));
    });
    return to;
  }
}

}  // namespace tolvane::desktop::models
