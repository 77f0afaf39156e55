// Reading a key back into its record: decode<K> walks K's field table (field_table.h), the one
// implementation for every caller (node agent, heartbeat and live-query bookkeeping, change-feed
// reader, table scans, edge scans, export). Kinds holding index values or an optional Id are
// written only.
//
// It reads the record's fields in key order from the front of the bytes: a separator is one byte
// taken as it is (not compared with the catalogue byte: callers' ranges bring only keys of the
// kind; a constant marker is skipped the same way, byte by byte), a name the bytes up to the next
// 0x00 (borrowed from the key, so the record lives no longer than the bytes), numbers big-endian
// (an optional one after its 0x00 / 0x01 tag), node/live-query ids and versionstamps raw, record
// Ids in the ordered Id encoding (owned). Bytes after the last field are ignored. Failures are
// Decode holding the first failing read's KeyDecodeError:
//   too few bytes for a separator or fixed-width field   Io "failed to fill whole buffer"
//   a name without its 0x00                              "Encountered unexpected EOF when deserializing UTF8"
//   a name that is not UTF-8                             "Attempted to deserialize invalid UTF8"
//   an Id or Dir index out of range                      "... variant index 0 <= i < 5" / "< 3"
//   an option tag other than 0 or 1                     "expected `0` or `1` for option tag - found n"
// Empty names decode to empty texts. Plain functions; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/err/result.h"
#include "engine/key/change.h"
#include "engine/key/field_table.h"
#include "engine/key/graph.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/key/thing.h"
#include "engine/key/ts.h"

namespace tolvane::key {

namespace field {

template <class K, class F>
ordered::DecodeResult<void> read_one(ordered::Reader& in, K& k, const F& f) {
  if constexpr (std::is_same_v<F, Lit>) {
    for (std::size_t i = 0; i < f.bytes.size(); ++i) TRY(in.read_u8());
  } else if constexpr (std::is_same_v<F, Cut>) {
  } else if constexpr (requires { f.i; }) {
    (k.*f.m)[f.i] = TRY(in.read_u8());
  } else {
    auto& v = k.*f.m;
    static_assert(F::kForm != Form::Values && F::kForm != Form::OptId, "this key kind is written only");
    if constexpr (F::kForm == Form::Name) v = TRY(in.read_text());
    else if constexpr (F::kForm == Form::U32) v = TRY(in.read_u32());
    else if constexpr (F::kForm == Form::U64) v = TRY(in.read_u64());
    else if constexpr (F::kForm == Form::OptU64) {
      if (TRY(in.read_option_tag())) v = TRY(in.read_u64());
      else v.reset();
    } else if constexpr (F::kForm == Form::Uuid) v.bytes = TRY(ordered::bytes16_ordered_read(in));
    else if constexpr (F::kForm == Form::Stamp) v = TRY(ordered::bytes10_ordered_read(in));
    else if constexpr (F::kForm == Form::Id) v = TRY(ordered::id_ordered_read(in));
    else if constexpr (F::kForm == Form::Dir) v = TRY(ordered::dir_ordered_read(in));
  }
  return {};
}

}  // namespace field

// The record the key holds; it borrows its names from `key`.
template <class K>
Result<K> decode(kvs::KeyRef key) {
  ordered::Reader in(key);
  K k{};
  ordered::DecodeResult<void> read = std::apply(
      [&](const auto&... f) {
        ordered::DecodeResult<void> r;
        ((r = r ? field::read_one(in, k, f) : r), ...);
        return r;
      },
      K::kFields);
  if (!read) return fail(err::Decode{std::move(read).error()});
  return k;
}
// A key about to be destroyed cannot be read.
template <class K>
Result<K> decode(kvs::Key&&) = delete;

// The decoders under the names their callers know.
inline Result<Ts> ts_key_read(kvs::KeyRef key) { return decode<Ts>(key); }
inline Result<Hb> hb_key_read(kvs::KeyRef key) { return decode<Hb>(key); }
inline Result<Lq> lq_key_read(kvs::KeyRef key) { return decode<Lq>(key); }
inline Result<Cf> cf_key_read(kvs::KeyRef key) { return decode<Cf>(key); }
inline Result<TableLq> table_lq_key_read(kvs::KeyRef key) { return decode<TableLq>(key); }
inline Result<KeyThing> thing_key_read(kvs::KeyRef key) { return decode<KeyThing>(key); }
// The record a key met by a scan of one table's records names. The keys of such a range all begin
// with `head` (key_thing_head of the table), so only the id after it is read and the table is `tb`;
// a key that does not begin with it is read whole. The answers and failures of thing_key_read.
inline Result<sql::Thing> thing_of_scanned_key(kvs::KeyRef key, kvs::KeyRef head, std::string_view tb) {
  if (key.size() >= head.size() && std::equal(head.begin(), head.end(), key.begin())) {
    ordered::Reader in(key.subspan(head.size()));
    ordered::DecodeResult<sql::Id> id = ordered::id_ordered_read(in);
    if (!id) return fail(err::Decode{std::move(id).error()});
    return sql::Thing{std::string(tb), std::move(*id)};
  }
  KeyThing k = TRY(thing_key_read(key));
  return sql::Thing{std::string(k.tb), std::move(k.id)};
}
// Whether thing_of_scanned_key reads `key` without failing, answered without making the record's
// Thing for the ids a table's keys nearly always hold (a number or a text after `head`); any other
// key is read to tell.
inline bool scanned_key_names_record(kvs::KeyRef key, kvs::KeyRef head, std::string_view tb) {
  using IdVariant = sql::Id::variant;
  constexpr std::uint32_t kNumberId = 0, kTextId = 1;
  static_assert(std::is_same_v<std::variant_alternative_t<kNumberId, IdVariant>, std::int64_t>);
  static_assert(std::is_same_v<std::variant_alternative_t<kTextId, IdVariant>, std::string>);
  if (key.size() >= head.size() && std::equal(head.begin(), head.end(), key.begin())) {
    // A number id, nearly every scanned key: its variant index (four zero bytes) and eight bytes
    // that are always a number, read in place.
    const std::uint8_t* id = key.data() + head.size();
    if (key.size() - head.size() >= 12 && (id[0] | id[1] | id[2] | id[3]) == 0) return true;
    ordered::Reader in(key.subspan(head.size()));
    auto index = in.read_variant_index(static_cast<std::uint32_t>(std::variant_size_v<IdVariant>));
    if (index && *index == kNumberId) return in.read_signed<std::int64_t>().has_value();
    if (index && *index == kTextId) return in.read_text().has_value();
  }
  return thing_of_scanned_key(key, head, tb).has_value();
}
inline Result<KeyGraph> graph_key_read(kvs::KeyRef key) { return decode<KeyGraph>(key); }

Result<Ts> ts_key_read(kvs::Key&&) = delete;
Result<Lq> lq_key_read(kvs::Key&&) = delete;
Result<Cf> cf_key_read(kvs::Key&&) = delete;
Result<TableLq> table_lq_key_read(kvs::Key&&) = delete;
Result<KeyThing> thing_key_read(kvs::Key&&) = delete;
Result<KeyGraph> graph_key_read(kvs::Key&&) = delete;

}  // namespace tolvane::key
