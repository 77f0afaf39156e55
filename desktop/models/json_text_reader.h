// Records read straight from a command argument's JSON text through their field tables: the text
// is parsed by simdjson (json_text_reader.cpp) and its values handed over one by one, with no
// JSON tree of the JSON library built or released.
//
//   std::optional<std::vector<RoomEntity>> rooms = text_read::value_under<std::vector<RoomEntity>>(text, "data");
//
// This is the quick road of from_json (codec.h) over a parsed argument: it gives a value only
// where parsing the text and decoding the value under the key would give the same one, and
// nullopt for everything else (text that is not JSON, a payload that is not an object, the key
// absent or twice, a key twice in a record, a record in the sequence form, any value the decoder
// refuses, a keyed record's id with NUL, or text the two parsers might read apart: simdjson
// refuses a leading byte-order mark, numbers beyond 64 bits and depths past 1024 that the JSON
// library takes; both refuse the same malformed text, and read the same numbers and texts
// otherwise). The caller then parses the text and takes the decoder,
// which decides and words the failure exactly as before. Types it reads: bool, unsigned and signed
// integers (range checked by width), floats (a 32-bit one within its range), texts, optionals,
// lists, and records of the map form whose decoder is the field-table rules (a keyed record's id
// rule included); for any other type it always answers nullopt. Keys that name no field are
// skipped unread, at any depth.
//
// Included by the records' .cpp files only (codec_impl.h). Pure; thread-safe.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/mp11/algorithm.hpp>

#include "desktop/models/codec.h"
#include "engine/sql/describe/core.h"
#include "engine/sql/describe/traits.h"
#include "engine/sql/json/decode.h"

namespace tolvane::desktop::models::text_read {

// The values of a JSON text in document order, as a parser reports them; each answers false to stop.
// A non-negative integer comes as unsigned, a negative one as signed, any other number as a float.
class Events {
 public:
  virtual bool null() = 0;
  virtual bool boolean(bool b) = 0;
  virtual bool number_integer(std::int64_t v) = 0;
  virtual bool number_unsigned(std::uint64_t v) = 0;
  virtual bool number_float(double v) = 0;
  virtual bool string(std::string_view s) = 0;
  virtual bool start_object() = 0;
  virtual bool key(std::string_view k) = 0;
  virtual bool end_object() = 0;
  // `items`: how many values the array holds, as far as the parser knows it at once (a hint).
  virtual bool start_array(std::size_t items) = 0;
  virtual bool end_array() = 0;

 protected:
  ~Events() = default;
};

// Parses `text` whole, then hands its values to `events`; false when the text is not JSON as
// simdjson reads it, or when an event stopped the walk.
bool parse_into(std::string_view text, Events& events);

template <class T>
constexpr bool readable();

namespace detail {

using sql::describe::FieldAt;
using sql::describe::FieldType;

template <class T>
concept HasJsonDecoder = requires(Json&& j, sql::DecodeContext& c) { json_decode(sql::DecodeTag<T>{}, std::move(j), c); };


template <class T>
constexpr bool fields_readable() {
  bool all = true;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<sql::describe::field_count<T>>>(
      [&](auto I) { all = all && readable<FieldType<T, I>>(); });
  return all;
}

// A record whose decoder is the field-table rules: no decoder of its own, or a keyed record's,
// which adds only the id rule.
template <class T>
constexpr bool record_readable() {
  if constexpr (!sql::describe::is_record_with_fields<T>()) {
    return false;
  } else if constexpr (HasJsonDecoder<T>) {
    if constexpr (KeyedRecord<T>) return fields_readable<T>();
    else return false;
  } else {
    return fields_readable<T>();
  }
}

// One JSON value as the parser reports it; a text is the parser's own.
struct Event {
  enum class Kind : std::uint8_t { Null, Bool, Negative, Unsigned, Float, Text, StartObject, StartArray };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t negative = 0;
  std::uint64_t unsigned_ = 0;
  double floating = 0;
  std::string_view text{};
  std::size_t items = 0;  // of an array: a hint of its size
};

class Reader;

// An open object or array and what fills its next value. `target` is the record or list being
// filled; `field` the field the last key named (kSkip: the next value is skipped).
struct Frame {
  static constexpr std::size_t kSkip = static_cast<std::size_t>(-1);
  bool (*on_key)(Reader&, Frame&, std::string_view key) = nullptr;
  bool (*on_value)(Reader&, Frame&, Event& e) = nullptr;
  bool (*on_end)(Reader&, Frame&) = nullptr;
  void* target = nullptr;
  std::uint64_t seen = 0;
  std::size_t field = kSkip;
};

template <class T>
bool fill(Reader& r, T& x, Event& e);

// The reader of the events. Every callback answers false to stop the walk: the quick road then
// gives nothing and the caller parses the text afresh.
class Reader final : public Events {
 public:
  // Past this depth of decoded values the decoder refuses ("recursion limit exceeded").
  static constexpr std::size_t kMaxDepth = sql::DecodeContext::kMaxDepth;

  bool null() override { return value({.kind = Event::Kind::Null}); }
  bool boolean(bool b) override { return value({.kind = Event::Kind::Bool, .boolean = b}); }
  bool number_integer(std::int64_t v) override { return value({.kind = Event::Kind::Negative, .negative = v}); }
  bool number_unsigned(std::uint64_t v) override { return value({.kind = Event::Kind::Unsigned, .unsigned_ = v}); }
  bool number_float(double v) override { return value({.kind = Event::Kind::Float, .floating = v}); }
  bool string(std::string_view s) override { return value({.kind = Event::Kind::Text, .text = s}); }
  bool start_object() override {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    return value({.kind = Event::Kind::StartObject});
  }
  bool start_array(std::size_t items) override {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    return value({.kind = Event::Kind::StartArray, .items = items});
  }
  bool key(std::string_view k) override {
    if (skip_depth_ > 0) return true;
    return frames_.back().on_key(*this, frames_.back(), k);
  }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  // Opens a container; false past the decoder's depth.
  bool push(Frame f) {
    if (frames_.size() > kMaxDepth) return false;
    frames_.push_back(f);
    return true;
  }
  // The value the current key names is skipped, whole.
  void skip_next(Frame& f) { f.field = Frame::kSkip; }
  bool at_top() const { return frames_.empty(); }
  void start_top(Frame f) { frames_.push_back(f); }

 private:
  bool value(Event e) {
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) return false;  // a second top-level value cannot happen; refuse it anyway
    Frame& f = frames_.back();
    if (f.field == Frame::kSkip && f.on_key != nullptr) {
      if (e.kind == Event::Kind::StartObject || e.kind == Event::Kind::StartArray) skip_depth_ = 1;
      return true;
    }
    return f.on_value(*this, f, e);
  }
  bool end() {
    if (skip_depth_ > 0) return --skip_depth_, true;
    Frame& f = frames_.back();
    const bool ok = f.on_end(*this, f);
    frames_.pop_back();
    return ok;
  }

  std::vector<Frame> frames_;
  std::size_t skip_depth_ = 0;  // nesting inside a skipped value
};

template <class T>
bool fill_integer(T& x, const Event& e) {
  if (e.kind == Event::Kind::Unsigned) {
    if (e.unsigned_ > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    x = static_cast<T>(e.unsigned_);
    return true;
  }
  if (e.kind == Event::Kind::Negative) {
    const std::int64_t v = e.negative;
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return false;
    } else {
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return false;
    }
    x = static_cast<T>(v);
    return true;
  }
  return false;  // a float is a type error even when whole
}

template <class T>
bool fill_float(T& x, const Event& e) {
  double d = 0;
  switch (e.kind) {
    case Event::Kind::Unsigned: d = static_cast<double>(e.unsigned_); break;
    case Event::Kind::Negative: d = static_cast<double>(e.negative); break;
    case Event::Kind::Float: d = e.floating; break;
    default: return false;
  }
  if (!std::isfinite(d)) return false;
  if constexpr (sizeof(T) == 4) {
    // 2^128 - 2^103: from here on a float rounds to infinity.
    constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;
    if (std::fabs(d) >= kFloatOverflow) return false;
  }
  x = static_cast<T>(d);
  return true;
}

template <class T>
constexpr std::uint64_t required_mask() {
  std::uint64_t mask = 0;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<sql::describe::field_count<T>>>([&](auto I) {
    if (!sql::describe::IsOptional<FieldType<T, I>>::value) mask |= std::uint64_t{1} << I;
  });
  return mask;
}

template <class T>
struct RecordFrame {
  static constexpr std::size_t kFields = sql::describe::field_count<T>;
  static_assert(kFields <= 64, "a record's seen fields are one word");

  static bool on_key(Reader& r, Frame& f, std::string_view key) {
    constexpr auto names = sql::describe::field_names<T>();
    std::size_t i = 0;
    while (i < kFields && names[i] != key) ++i;
    if (i == kFields) {
      r.skip_next(f);
      return true;
    }
    const std::uint64_t bit = std::uint64_t{1} << i;
    if ((f.seen & bit) != 0) return false;  // the parsed object would keep the last one
    f.seen |= bit;
    f.field = i;
    return true;
  }

  static bool on_value(Reader& r, Frame& f, Event& e) {
    T& out = *static_cast<T*>(f.target);
    bool ok = false;
    boost::mp11::mp_with_index<kFields>(f.field, [&](auto I) {
      using M = FieldType<T, I>;
      auto& field = out.*FieldAt<T, I>::pointer;
      ok = fill<M>(r, field, e);
      if constexpr (std::is_same_v<M, std::string>) {
        constexpr auto names = sql::describe::field_names<T>();
        if (ok && sql::json_text_nul_free<T>(names[I]) && field.find('\0') != std::string::npos) ok = false;
      }
    });
    return ok;
  }

  static bool on_end(Reader&, Frame& f) {
    if ((f.seen & required_mask<T>()) != required_mask<T>()) return false;
    if constexpr (KeyedRecord<T>) {
      if (codec::id_has_nul(static_cast<T*>(f.target)->id)) return false;
    }
    return true;
  }
};

template <class V>
struct ListFrame {
  static bool on_value(Reader& r, Frame& f, Event& e) {
    auto& out = *static_cast<V*>(f.target);
    out.emplace_back();
    return fill<typename V::value_type>(r, out.back(), e);
  }
  static bool on_end(Reader&, Frame&) { return true; }
};

template <class T>
bool fill(Reader& r, T& x, Event& e) {
  if constexpr (std::is_same_v<T, bool>) {
    if (e.kind != Event::Kind::Bool) return false;
    x = e.boolean;
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return fill_integer(x, e);
  } else if constexpr (std::is_floating_point_v<T>) {
    return fill_float(x, e);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (e.kind != Event::Kind::Text) return false;
    x.assign(e.text);
    return true;
  } else if constexpr (sql::describe::IsOptional<T>::value) {
    if (e.kind == Event::Kind::Null) return true;  // absent: a field is filled once, so it is still empty
    x.emplace();
    return fill<typename T::value_type>(r, *x, e);
  } else if constexpr (sql::describe::IsVector<T>::value) {
    if (e.kind != Event::Kind::StartArray) return false;
    // Room for the items at once, up to 1 MiB: a list read item by item would move its records
    // as it grows, and a hint is never trusted with more (an item may take two bytes of text).
    constexpr std::size_t kMaxItems = (std::size_t{1} << 20) / sizeof(typename T::value_type);
    x.reserve(std::min(e.items, kMaxItems));
    return r.push({.on_key = nullptr, .on_value = &ListFrame<T>::on_value, .on_end = &ListFrame<T>::on_end,
                   .target = &x});
  } else {
    static_assert(record_readable<T>());
    if (e.kind != Event::Kind::StartObject) return false;  // the sequence form takes the decoder's road
    return r.push({.on_key = &RecordFrame<T>::on_key, .on_value = &RecordFrame<T>::on_value,
                   .on_end = &RecordFrame<T>::on_end, .target = &x});
  }
}

// The payload object: the value under one key is read, every other one skipped.
template <class T>
struct PayloadFrame {
  struct State {
    std::string_view key;
    T value{};
    bool found = false;
  };

  static bool on_key(Reader& r, Frame& f, std::string_view key) {
    auto& s = *static_cast<State*>(f.target);
    if (key != s.key) {
      r.skip_next(f);
      return true;
    }
    if (s.found) return false;  // the parsed object would keep the last one
    s.found = true;
    f.field = 0;
    return true;
  }
  static bool on_value(Reader& r, Frame& f, Event& e) { return fill<T>(r, static_cast<State*>(f.target)->value, e); }
  static bool on_end(Reader&, Frame& f) { return static_cast<State*>(f.target)->found; }
};

// Before the payload object opens: only an object is read.
template <class T>
struct StartFrame {
  static bool on_value(Reader& r, Frame& f, Event& e) {
    if (e.kind != Event::Kind::StartObject) return false;
    return r.push({.on_key = &PayloadFrame<T>::on_key, .on_value = &PayloadFrame<T>::on_value,
                   .on_end = &PayloadFrame<T>::on_end, .target = f.target});
  }
  static bool on_end(Reader&, Frame&) { return false; }
};

}  // namespace detail

// Whether the quick road reads a T at all.
template <class T>
constexpr bool readable() {
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_floating_point_v<T> ||
                std::is_same_v<T, std::string>) {
    return true;
  } else if constexpr (sql::describe::IsOptional<T>::value || sql::describe::IsVector<T>::value) {
    return readable<typename T::value_type>();
  } else {
    return detail::record_readable<T>();
  }
}

// The value under `key` of the JSON object `text`, read as a T; nullopt wherever the parsed text
// and the decoder might answer otherwise.
template <class T>
std::optional<T> value_under(std::string_view text, std::string_view key) {
  if constexpr (!readable<T>()) {
    return std::nullopt;
  } else {
    using Payload = detail::PayloadFrame<T>;
    typename Payload::State state{key};
    detail::Reader reader;
    reader.start_top({.on_key = nullptr, .on_value = &detail::StartFrame<T>::on_value,
                      .on_end = &detail::StartFrame<T>::on_end, .target = &state});
    if (!parse_into(text, reader)) return std::nullopt;
    if (!state.found) return std::nullopt;
    return std::move(state.value);
  }
}

}  // namespace tolvane::desktop::models::text_read
