// Rules every app record shares: record ids between the stored shape (a Thing) and the
// command-facing shape (text), and the pieces of the compact reply writer.
//
// Records are plain structs with a field table (TOLVANE_DESCRIBE_RECORD); decoding from JSON,
// encoding into engine values and the reply text are derived from that table
// (desktop/models/codec_impl.h, used by the records' own .cpp files only). Pure functions;
// thread-safe.
#pragma once

#include <concepts>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "desktop/models/stored_reply_parts.h"
#include "engine/err/result.h"
#include "engine/sql/describe/core.h"
#include "engine/sql/describe/template_record.h"
#include "engine/sql/json/decode_error.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
template <class T>
struct DecodeTag;
class DecodeContext;
}  // namespace tolvane::sql

namespace tolvane::desktop::models {

using sql::Decoded;
using sql::DecodeError;
using sql::Json;

// The two id forms every record family comes in: stored (the engine's record id, what the tables
// hold) and text (the id as the page sends and receives it). A family without an id of its own is
// still parameterised by the form, so a nested record follows its owner's and each form keeps its
// own name in decode errors.
using StoredId = sql::Thing;
using TextId = std::string;

// The name of each instantiation in decode errors ("struct RoomEntity"): one specialisation per
// family and form, next to the family.
template <class R>
inline constexpr std::string_view kRecordName = std::string_view{};

// The two forms of a record family, named as the decoder's messages name them: FamilyModel (the
// stored form) and FamilyEntity (the command-facing form).
#define TOLVANE_RECORD_FORMS(Family)                                              \
  using Family##Model = Family<StoredId>;                                          \
  using Family##Entity = Family<TextId>;                                           \
  template <>                                                                      \
  inline constexpr std::string_view kRecordName<Family##Model> = #Family "Model";  \
  template <>                                                                      \
  inline constexpr std::string_view kRecordName<Family##Entity> = #Family "Entity";

// The table a family's records are stored in; empty for a family kept only inside another.
template <class R>
inline constexpr std::string_view kTableOf = std::string_view{};

// An instantiation of a record family: it names its form.
template <class R>
concept RecordForm = sql::describe::Described<R> && requires { typename R::Form; };

template <class R>
concept StoredRecord = RecordForm<R> && std::same_as<typename R::Form, StoredId>;

// A record with an id of its own, which must be free of NUL.
template <class R>
concept KeyedRecord = RecordForm<R> && requires { requires std::same_as<decltype(R::id), typename R::Form>; };

// Whether a stored record leaves an absent optional field out of its engine value (true) or
// writes it as None (false, the default).
template <class T>
inline constexpr bool kLeavesOutAbsent = false;

// The record id of `table` whose id part is `text` as a text id, verbatim: nothing parsed, so
// "17" stays a text id and "" gives an empty one.
sql::Thing thing_from_text_id(std::string_view table, std::string_view text);

// The engine's text of an id part: a plain identifier bare, any other text between ⟨ and ⟩
// (an inner ⟩ written \⟩), numbers in decimal, generated ids as rand(), ulid(), uuid().
std::string id_display(const sql::Id& id);

// The command-facing id of a stored record: a text id part exactly as it was saved, so ids the
// UI compares (a camera's room_id against its room's id) still match after a read. Other id
// kinds, which the app never writes, get their engine text.
std::string entity_id_text(const sql::Id& id);

// Decoded from JSON by the field table (records by keys or by position, lists of them), with
// the decoder's exact messages.
template <class T>
Decoded<T> from_json(Json j);
// The value under `key` of the JSON object `text`, read straight from the text; nullopt wherever
// parsing the text and from_json of that value might answer otherwise (then they decide and word
// the failure). See json_text_reader.h.
template <class T>
std::optional<T> from_json_text_key(std::string_view text, std::string_view key);
// The compact reply text: every key in field order, absent optionals as null.
template <class T>
void to_json(const T& x, std::string& out);
template <class T>
std::string to_json(const T& x);
// The reply text of stored records (a stored form, or a list of one) written straight from the
// engine value they were read from: the bytes to_json writes of the records that value reads
// into, moved to the text form. False, with nothing written, when the value is not one that
// client::read_value takes as a T (the caller then reads it the long way, which words the failure).
template <class T>
bool to_json_from_value(const sql::Value& v, std::string& out);
// The same reply text of a list of T from `records`, one Bytes value holding a batch of T's stored
// records (a whole-table read in the stored form, engine/sql/stored/record_batch.h): the text to_json_from_value writes of the values
// those bytes decode to. False, with nothing written, wherever that road would answer false or a
// record is not plain data (the caller then reads the records as values).
template <class T>
bool to_json_from_stored(const sql::Value& records, std::string& out);
// The writer of the records of one batch (or piece of one) that to_json_from_stored writes a list
// of T with, for a reply written from several batches (stored_reply_pages.h).
template <class T>
RecordsWriter stored_records_writer();
// The engine value a stored record is saved as; from an rvalue, its texts and lists are moved.
template <class T>
Result<sql::Value> to_value(const T& x);
template <class T>
  requires(!std::is_reference_v<T>)
Result<sql::Value> to_value(T&& x);

// The engine value of the stored form of a record of the page's form: to_value(to_id_form<StoredId>(x)),
// made in one walk from `x`, its texts and lists moved.
template <class T>
  requires(!std::is_reference_v<T> && std::same_as<typename T::Form, TextId>)
Result<sql::Value> to_stored_value(T&& x);

// A keyed record decodes by the field-table rules, then refuses an id holding NUL; read straight
// from an engine value, its stored form checks the same of the value's "id" entry.
template <KeyedRecord R>
Decoded<R> json_decode(sql::DecodeTag<R>, Json&& j, sql::DecodeContext& c);

namespace codec {
bool record_id_has_nul(const sql::Object& record);
}  // namespace codec

template <KeyedRecord R>
  requires StoredRecord<R>
bool value_read_check(sql::DecodeTag<R>, const sql::Object& record) {
  return !codec::record_id_has_nul(record);
}

// The client's content hook: a stored record is created from its engine value.
template <StoredRecord R>
Result<sql::Value> into_value(const R& r) {
  return to_value(r);
}

namespace codec {

// A JSON string: only the quote, the backslash and the controls below U+0020 escaped
// (\b \f \n \r \t, others \u00xx); every other character as it is.
void write_json_string(std::string_view text, std::string& out);
// A text known to need no escape, with its quotes, in one write. (The size is ours, not the one
// handed to the writer: the library hands it the room's capacity.)
inline void write_json_plain_string(std::string_view text, std::string& out) {
  const std::size_t at = out.size();
  const std::size_t end = at + text.size() + 2;
  out.resize_and_overwrite(end, [&](char* p, std::size_t) {
    p[at] = '"';
    if (!text.empty()) std::memcpy(p + at + 1, text.data(), text.size());
    p[end - 1] = '"';
    return end;
  });
}
// The shortest decimal that reads back as the same f32, with ".0" on whole numbers; null when
// not finite.
void write_json_f32(float x, std::string& out);

// An id holding NUL cannot be stored unambiguously.
bool id_has_nul(std::string_view id);
bool id_has_nul(const sql::Thing& id);
// The same of the "id" entry of a stored record's engine value, when it is a record id.
bool record_id_has_nul(const sql::Object& record);
DecodeError nul_id_error();

}  // namespace codec
}  // namespace tolvane::desktop::models
