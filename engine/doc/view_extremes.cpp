/*
 * Keeps sorted entries for one extreme field of a view's group and reads back the entries tied for
 * first place. Writes, removals and reads all build their keys from the same group prefix and
 * order bytes, so an entry is found again only if both encode as they did when it was put. The
 * functions taking an sql::Array build that prefix and hand over to their _in forms, which take it
 * ready made. No state is held here: everything goes through the caller's transaction.
 */
#include "engine/doc/view_extremes.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/key/index.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/key/thing.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/util/md5.h"

namespace tolvane::doc {
namespace {

// Entries visited per scan while the first run lasts; a run is mostly one entry.
constexpr std::uint32_t kExtremeBatch = 16;

// Most significant byte first, so comparing bytes compares the numbers: 258 in 4 bytes is 00 00 01
// 02.
void extreme_be(kvs::Key& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The order bytes of a contributed value (see the header), the extreme first.
Result<kvs::Key> extreme_order_bytes(const sql::Value& value, bool largest) {
  kvs::Key out;
  if (const auto* n = std::get_if<sql::Number>(&value.variant())) {
    double d = sql::number_as_float(*n);
    // -0.0 == 0 holds too, so both zeros get the same bits; otherwise -0.0 would sort apart, just
    // before 0.0, and split their run.
    if (d == 0) d = 0.0;
    // IEEE 754 total order as unsigned bytes: negatives' bits inverted, positives' sign bit set.
    const auto bits = std::bit_cast<std::uint64_t>(d);
    out.push_back(1);
    // -2.0 gives 3FFF..., -1.0 gives 400F... and 1.0 gives BFF0..., which ascend as the numbers
    // do.
    extreme_be(out, (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63), 8);
  } else if (const auto* t = std::get_if<sql::Datetime>(&value.variant())) {
    out.push_back(2);
    // Flipping the sign bit puts seconds before the epoch first: -1 becomes 7FFF...FF and 0
    // becomes 8000...00.
    extreme_be(out, static_cast<std::uint64_t>(t->secs) ^ (std::uint64_t{1} << 63), 8);
    extreme_be(out, t->nanos, 4);
  } else {
    out.push_back(3);
    auto written = key::ordered::value_ordered_write(value, out);
    if (!written) return fail(err::Encode{std::move(written).error()});
  }
  // Every encoding above is of fixed length or ends in its own terminator, so no one is a prefix
  // of another, and inverting every byte reverses their order.
  if (largest) {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(~b);
  }
  return out;
}

// I(view, reserved index of the field) · u32 length of G · G.
Result<kvs::Key> extreme_group_prefix(const ViewExtremeField& f, const sql::Array& group) {
  const std::string own = f.index.empty() ? view_extremes_index(util::md5_hex(f.field)) : std::string();
  // A view into `own` when the name is made here, so `own` has to live until the key is encoded.
  const std::string_view ix = f.index.empty() ? std::string_view(own) : f.index;
  kvs::Key out = TRY(key::IndexRoot{.ns = f.ns, .db = f.db, .tb = f.view, .ix = ix}.encode());
  const std::vector<std::uint8_t> g = TRY(sql::stored::document_to_stored_bytes(sql::Value(group)));
  // With the length ahead of G, a group whose bytes begin another group's bytes still gets a
  // different prefix, and a scan of one never meets the other's entries.
  extreme_be(out, g.size(), 4);
  out.insert(out.end(), g.begin(), g.end());
  return out;
}

Result<kvs::Key> extreme_entry_key(kvs::KeyRef group, const ViewExtremeField& f, const sql::Thing& source,
                                   const sql::Value& value) {
  kvs::Key out(group.begin(), group.end());
  const kvs::Key order = TRY(extreme_order_bytes(value, f.largest));
  out.insert(out.end(), order.begin(), order.end());
  // The record key keeps equal values of different records apart, and orders them within a run.
  const kvs::Key rec = TRY(key::thing_key_new(f.ns, f.db, source.tb, source.id).encode());
  out.insert(out.end(), rec.begin(), rec.end());
  return out;
}

}  // namespace

// The hex escape stops at `v`, which is no hex digit, so the name starts with the single byte
// 0xFF.
std::string view_extremes_index(std::string_view md5_hex) { return "\xFFvx" + std::string(md5_hex); }

Result<void> view_extremes_mark(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group) {
  // The value is empty because only the key's presence counts, as view_extremes_kept tests it.
  return tx.set(TRY(extreme_group_prefix(f, group)), kvs::Val{});
}

Result<void> view_extremes_unmark(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group) {
  // Deletes the mark's key alone; the group's entries have longer keys and are taken away one by
  // one.
  return tx.del(TRY(extreme_group_prefix(f, group)));
}

Result<bool> view_extremes_kept(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group) {
  return TRY(tx.get(TRY(extreme_group_prefix(f, group)))).has_value();
}

Result<kvs::Key> view_extreme_group(const ViewExtremeField& f, const sql::Array& group) {
  return extreme_group_prefix(f, group);
}

Result<void> view_extreme_put(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                              const sql::Thing& source, const sql::Value& value) {
  return view_extreme_put_in(tx, TRY(extreme_group_prefix(f, group)), f, source, value);
}

Result<void> view_extreme_remove(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                                 const sql::Thing& source, const sql::Value& value) {
  return view_extreme_remove_in(tx, TRY(extreme_group_prefix(f, group)), f, source, value);
}

Result<sql::Array> view_extreme_run(kvs::Transaction& tx, const ViewExtremeField& f, const sql::Array& group,
                                    const sql::Value& from) {
  return view_extreme_run_in(tx, TRY(extreme_group_prefix(f, group)), f, from);
}

Result<void> view_extreme_put_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                 const sql::Thing& source, const sql::Value& value) {
  // A record whose value changes to other order bytes gets a second key here, so its old entry
  // must be removed with the old value.
  const kvs::Key k = TRY(extreme_entry_key(group, f, source, value));
  // The value is stored whole since its order bytes can lose detail: 2^53 and 2^53 + 1 share one
  // binary64.
  const std::vector<std::uint8_t> v = TRY(sql::stored::document_to_stored_bytes(value));
  return tx.set(k, v);
}

Result<void> view_extreme_remove_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                    const sql::Thing& source, const sql::Value& value) {
  return tx.del(TRY(extreme_entry_key(group, f, source, value)));
}

Result<bool> view_extreme_before(const ViewExtremeField& f, const sql::Value& a, const sql::Value& b) {
  // Strict: values with equal order bytes are not before each other. For a maximum, 5 lies before
  // 3.
  return TRY(extreme_order_bytes(a, f.largest)) < TRY(extreme_order_bytes(b, f.largest));
}

Result<sql::Array> view_extreme_run_in(kvs::Transaction& tx, kvs::KeyRef group, const ViewExtremeField& f,
                                       const sql::Value& from) {
  // The entries follow the mark: their order bytes begin with a kind byte from 0x01 to 0xFE.
  kvs::RangeCursor range{kvs::Key(group.begin(), group.end()), {}};
  // Copied while `begin` is still the bare group key; once the start bytes are appended, it would
  // no longer bound the whole group.
  range.end = range.begin;
  range.end.push_back(0xFF);
  const kvs::Key start = TRY(extreme_order_bytes(from, f.largest));
  // Entries equal to `from` stay in range, as their keys continue these bytes with a record key.
  range.begin.insert(range.begin.end(), start.begin(), start.end());
  sql::Array run;
  std::optional<kvs::Key> first;
  bool ended = false;
  // Read in place, and only until the run ends: mostly its one entry and the next.
  auto take = [&](kvs::KeyRef, kvs::ValRef val) -> Result<void> {
    sql::Value value = TRY(sql::stored::value_from_stored_slice(val));
    kvs::Key order = TRY(extreme_order_bytes(value, f.largest));
    // The run is set by the first entry found, not by `from`, which may have no equal left. For a
    // maximum over 5, 5 and 3, both 5s are taken and 3 ends the run.
    if (!first) {
      first = std::move(order);
    } else if (order != *first) {
      ended = true;
      // Failing is how the callback stops the scan early; `ended` tells this stop from a real
      // error.
      return fail(err::Ignore{});
    }
    run.values.push_back(std::move(value));
    return {};
  };
  while (true) {
    Result<std::optional<kvs::RangeCursor>> next = tx.scan_in_place(range, kExtremeBatch, take);
    // Tested before `next` is unwrapped, or the deliberate stop would be returned as a failure.
    if (ended) return run;
    std::optional<kvs::RangeCursor> cursor = TRY(std::move(next));
    if (!cursor) return run;
    // `first` and `run` carry over, so a run longer than one batch goes on: 20 ties are read as 16
    // and then 4.
    range = std::move(*cursor);
  }
}

}  // namespace tolvane::doc
