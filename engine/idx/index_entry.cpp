/*
 * Turns one value array of a table's index into an entry key, writes and reads back the record id
 * held under it, and words a unique conflict; codec failures come out as Encode or Decode errors.
 */
#include "engine/idx/index_entry.h"

#include <utility>

#include "engine/key/index.h"
#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"

namespace tolvane::idx {

// Without an id, records with equal `fd` meet on one key, which is how a second holder shows; with
// an id, each record has its own key.
Result<kvs::Key> index_entry_key(std::string_view ns, std::string_view db, const sql::DefineIndexStatement& ix,
                                 std::span<const sql::Value> fd, const sql::Id* id) {
  return key::IndexEntryKey{.ns = ns, .db = db, .tb = ix.what.value, .ix = ix.name.value, .fd = fd, .id = id}.encode();
}

Result<kvs::Val> index_entry_value(const sql::Thing& rid) {
  key::ordered::KeyBytes out;
  auto written = key::ordered::thing_ordered_write(rid, out);
  if (!written) return fail(err::Encode{std::move(written).error()});
  return out;
}

Result<sql::Thing> index_entry_thing(kvs::ValRef bytes) {
  key::ordered::Reader in(bytes);
  auto thing = key::ordered::thing_ordered_read(in);
  if (!thing) return fail(err::Decode{std::move(thing).error()});
  // A value that decodes but leaves bytes over is refused, not cut to the id at its front.
  if (!in.empty()) return fail(err::Internal{"an index entry holds bytes after its record id"});
  return std::move(*thing);
}

EngineError index_exists_error(const sql::Thing& holder, const sql::DefineIndexStatement& ix,
                               std::vector<sql::Value> fd) {
  std::string value = fd.size() == 1 ? sql::display(fd.front()) : sql::display(sql::Value(sql::Array{std::move(fd)}));
  return EngineError(err::IndexExists{holder, sql::display(ix.name), std::move(value)});
}

}  // namespace tolvane::idx
