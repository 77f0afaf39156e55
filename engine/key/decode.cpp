/*
 * Turns key bytes back into records by reading the fields in the order in which they were written.
 * Each public reader hands the key to its own read function, which drives one Fields cursor over
 * it; TRY leaves at the first failing read, and decoded wraps that failure as the engine's Decode
 * error. The order of the calls is the layout: no read knows its offset, so a call moved or left
 * out shifts the fields after it.
 */
#include "engine/key/decode.h"

#include "engine/key/ordered/value_codec.h"

namespace tolvane::key {
namespace {

namespace ko = key::ordered;
template <class T>
using Dr = ko::DecodeResult<T>;

// "/" "!hb", the 8 timestamp bytes and "/": a shorter input cannot be a heartbeat key.
constexpr std::size_t kHeartbeatHeadBytes = 13;

// One forward pass over a key, field by field.
class Fields {
 public:
  explicit Fields(kvs::KeyRef key) : in_(key) {}

  Dr<void> sep(std::uint8_t& out) { out = TRY(in_.read_u8()); return {}; }
  // The last argument is a count, not an end: seps(k.sep, 2, 3) fills slots 2, 3 and 4. The caller
  // must keep from + count within N.
  template <std::size_t N>
  Dr<void> seps(std::array<std::uint8_t, N>& out, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) TRY(sep(out[i]));
    return {};
  }
  Dr<void> name(std::string_view& out) { out = TRY(in_.read_text()); return {}; }
  Dr<void> u64(std::uint64_t& out) { out = TRY(in_.read_u64()); return {}; }
  Dr<void> uuid(sql::Uuid& out) { out.bytes = TRY(ko::bytes16_ordered_read(in_)); return {}; }
  Dr<void> versionstamp(kvs::Versionstamp& out) { out = TRY(ko::bytes10_ordered_read(in_)); return {}; }
  Dr<void> id(sql::Id& out) { out = TRY(ko::id_ordered_read(in_)); return {}; }
  Dr<void> dir(sql::Dir& out) { out = TRY(ko::dir_ordered_read(in_)); return {}; }

 private:
  ko::Reader in_;
};

template <class T>
Result<T> decoded(Dr<T> r) {
  if (!r) return fail(err::Decode{std::move(r).error()});
  return std::move(*r);
}

// "/" "*" ns "*" db (separators 0 to 2), shared by the database-level keys.
template <class K>
Dr<void> read_database_head(Fields& f, K& k) {
  TRY(f.seps(k.sep, 0, 2));
  TRY(f.name(k.ns));
  TRY(f.sep(k.sep[2]));
  TRY(f.name(k.db));
  return {};
}

// The database head, then "*" tb (separator 3), shared by the table-level keys.
template <class K>
Dr<void> read_table_head(Fields& f, K& k) {
  TRY(read_database_head(f, k));
  TRY(f.sep(k.sep[3]));
  TRY(f.name(k.tb));
  return {};
}

Dr<Ts> read_ts(kvs::KeyRef key) {
  Fields f(key);
  Ts k;
  TRY(read_database_head(f, k));
  // Slots 3 to 5 take the three marker bytes, "!ts" in a well-formed key.
  TRY(f.seps(k.sep, 3, 3));
  TRY(f.u64(k.ts));
  return k;
}

Dr<Hb> read_hb(kvs::KeyRef key) {
  // The head is 4 + 8 + 1 = 13 bytes. A key of exactly 13 passes this test and fails later, at the
  // uuid read.
  if (key.size() < kHeartbeatHeadBytes) return ko::decode_failure(ko::short_input_error());
  Fields f(key);
  Hb k;
  TRY(f.seps(k.sep, 0, 4));
  TRY(f.u64(k.hb));
  TRY(f.sep(k.sep[4]));
  TRY(f.uuid(k.nd));
  return k;
}

// Here the names come last, after two sixteen-byte ids, so read_database_head does not fit.
Dr<Lq> read_lq(kvs::KeyRef key) {
  Fields f(key);
  Lq k;
  TRY(f.seps(k.sep, 0, 2));
  TRY(f.uuid(k.nd));
  TRY(f.seps(k.sep, 2, 3));
  TRY(f.uuid(k.lq));
  TRY(f.sep(k.sep[5]));
  TRY(f.name(k.ns));
  TRY(f.sep(k.sep[6]));
  TRY(f.name(k.db));
  return k;
}

Dr<Cf> read_cf(kvs::KeyRef key) {
  Fields f(key);
  Cf k;
  TRY(read_database_head(f, k));
  TRY(f.sep(k.sep[3]));
  TRY(f.versionstamp(k.vs));
  TRY(f.sep(k.sep[4]));
  TRY(f.name(k.tb));
  return k;
}


Dr<TableLq> read_table_lq(kvs::KeyRef key) {
  Fields f(key);
  TableLq k;
  TRY(read_table_head(f, k));
  TRY(f.seps(k.sep, 4, 3));
  TRY(f.uuid(k.lq));
  return k;
}

Dr<KeyThing> read_thing(kvs::KeyRef key) {
  Fields f(key);
  KeyThing k;
  TRY(read_table_head(f, k));
  TRY(f.sep(k.sep[4]));
  TRY(f.id(k.id));
  return k;
}

// No separator stands between the fields from the first id on. Each read finds its own end, so
// their order alone tells them apart.
Dr<KeyGraph> read_graph(kvs::KeyRef key) {
  Fields f(key);
  KeyGraph k;
  TRY(read_table_head(f, k));
  TRY(f.sep(k.sep[4]));
  TRY(f.id(k.id));
  TRY(f.dir(k.eg));
  TRY(f.name(k.ft));
  TRY(f.id(k.fk));
  return k;
}

}  // namespace

Result<Ts> ts_key_read(kvs::KeyRef key) { return decoded(read_ts(key)); }
Result<Hb> hb_key_read(kvs::KeyRef key) { return decoded(read_hb(key)); }
Result<Lq> lq_key_read(kvs::KeyRef key) { return decoded(read_lq(key)); }
Result<Cf> cf_key_read(kvs::KeyRef key) { return decoded(read_cf(key)); }
Result<TableLq> table_lq_key_read(kvs::KeyRef key) { return decoded(read_table_lq(key)); }
Result<KeyThing> thing_key_read(kvs::KeyRef key) { return decoded(read_thing(key)); }
Result<KeyGraph> graph_key_read(kvs::KeyRef key) { return decoded(read_graph(key)); }

}  // namespace tolvane::key
