/*
 * Converts occurrence lists to and from their stored bytes and buffers the writes of an index
 * until finish. set_offsets and remove_offsets only touch held_; get_offsets looks there before it
 * asks the transaction, so a writer sees its own changes. finish drains held_ into the
 * transaction, and a caller that skips it loses them.
 */
#include "engine/idx/ft/offsets.h"

#include <utility>

#include "engine/err/engine_error.h"
#include "engine/key/index.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::idx {

namespace {

Result<kvs::Key> offsets_key_of(const key::IndexKeyNames& n, DocId doc, TermId term) {
  return key::IndexOffset{n.ns, n.db, n.tb, n.ix, doc, term}.encode();
}

}  // namespace

Result<OffsetRecords> OffsetRecords::try_from(kvs::ValRef val) {
  if (val.empty()) return OffsetRecords{};
  sql::stored::StoredReader in{val};
  auto count = in.le<std::uint64_t>();
  if (!count) return fail(err::BinaryCodec{std::move(count).error()});
  // Checked before the reserve, so a damaged count cannot ask for huge memory, and dividing avoids
  // the overflow that count * 4 could hit. It also makes the unchecked reads below sure to find
  // their four bytes.
  if (*count > in.remaining() / 4) return fail(err::BinaryCodec{sql::stored::StoredReader::eof()});
  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) values.push_back(*in.le<std::uint32_t>());
  if (values.empty()) return fail(err::CorruptedIndex{"OffsetRecords::try_from(1)"});
  const std::size_t n = values[0];
  // The list is not empty here, so size() - 1 cannot wrap.
  if (values.size() - 1 < n) return fail(err::CorruptedIndex{"OffsetRecords::try_from(2)"});
  OffsetRecords out;
  out.list.reserve(n);
  // The pairs begin after n and the n indexes: with n = 2 the values are n, i0, i1, s0, e0, s1,
  // e1, and the first start is at 3.
  std::size_t at = 1 + n;
  for (std::size_t i = 0; i < n; ++i) {
    if (at >= values.size()) return fail(err::CorruptedIndex{"OffsetRecords::try_from(3)"});
    const std::uint32_t start = values[at++];
    if (at >= values.size()) return fail(err::CorruptedIndex{"OffsetRecords::try_from(4)"});
    const std::uint32_t end = values[at++];
    out.list.push_back(Offset{values[1 + i], start, end});
  }
  return out;
}

kvs::Val OffsetRecords::encode() const {
  kvs::Val out;
  sql::stored::StoredWriter w(out);
  w.le<std::uint64_t>(1 + 3 * std::uint64_t{list.size()});
  w.le<std::uint32_t>(static_cast<std::uint32_t>(list.size()));
  // All indexes go before the first range, as try_from expects; interleaving them would still have
  // the right length but decode wrongly.
  for (const Offset& o : list) w.le<std::uint32_t>(o.index);
  for (const Offset& o : list) {
    w.le<std::uint32_t>(o.start);
    w.le<std::uint32_t>(o.end);
  }
  return out;
}

Result<void> Offsets::set_offsets(DocId doc, TermId term, const OffsetRecords& offsets) {
  held_.insert_or_assign(std::pair{doc, term}, offsets.encode());
  return {};
}

Result<std::optional<OffsetRecords>> Offsets::get_offsets(kvs::Transaction& tx, DocId doc, TermId term) const {
  if (auto held = held_.find(std::pair{doc, term}); held != held_.end()) {
    // A held removal answers by itself, since the transaction may still have the old value until
    // finish.
    if (!held->second) return std::nullopt;
    return TRY(OffsetRecords::try_from(*held->second));
  }
  auto stored = TRY(tx.get(TRY(offsets_key_of(*names_, doc, term))));
  if (!stored) return std::nullopt;
  return TRY(OffsetRecords::try_from(*stored));
}

Result<void> Offsets::remove_offsets(DocId doc, TermId term) {
  // Erasing the entry instead would drop the deletion and let the stored value show through again.
  held_.insert_or_assign(std::pair{doc, term}, std::nullopt);
  return {};
}

Result<void> Offsets::finish(kvs::Transaction& tx) {
  // Taking begin() each time follows the map's order and lets the loop end with held_ empty.
  while (!held_.empty()) {
    // The key is made before the entry leaves: a key refused keeps every write held.
    const kvs::Key key = TRY(offsets_key_of(*names_, held_.begin()->first.first, held_.begin()->first.second));
    auto entry = held_.extract(held_.begin());
    if (entry.mapped()) {
      TRY(tx.set(key, *entry.mapped()));
    } else {
      TRY(tx.del(key));
    }
  }
  return {};
}

}  // namespace tolvane::idx
