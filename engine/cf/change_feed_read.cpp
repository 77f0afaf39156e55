#include "engine/cf/change_feed_read.h"

#include <utility>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/cf/table_mutations_codec.h"
#include "engine/key/change.h"
#include "engine/key/decode.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/util/log.h"

namespace tolvane::cf {

namespace {

Result<kvs::Versionstamp> cf_read_start(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                        const sql::ShowSince& since) {
  if (const auto* v = std::get_if<sql::ShowSince::Versionstamp>(&since)) return versionstamp_of_counter(v->value);
  // Whole seconds: the fraction is dropped. A time before the epoch is taken as unsigned.
  const auto secs = static_cast<std::uint64_t>(std::get<sql::ShowSince::Timestamp>(since).value.secs);
  std::optional<kvs::Versionstamp> vs = TRY(tx.versionstamp_for_timestamp(secs, ns, db));
  if (!vs) return fail(err::Internal{"no versionstamp associated to this timestamp exists yet"});
  return *vs;
}

}  // namespace

kvs::Versionstamp versionstamp_of_counter(std::uint64_t n) {
  kvs::Versionstamp vs{};
  for (std::size_t i = 0; i < 8; ++i) vs[i] = static_cast<std::uint8_t>(n >> (8 * (7 - i)));
  return vs;
}

Result<std::vector<VersionedChanges>> change_feed_read(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                                       std::optional<std::string_view> tb, const sql::ShowSince& since,
                                                       std::optional<std::uint32_t> limit) {
  const kvs::Versionstamp start = TRY(cf_read_start(tx, ns, db, since));
  const kvs::RangeCursor range{TRY(key::change_key_prefix_ts(ns, db, start)), TRY(key::change_key_suffix(ns, db))};
  kvs::ScanBatch batch = TRY(tx.scan(range, limit.value_or(kDefaultChangeLimit)));
  std::vector<VersionedChanges> out;
  for (kvs::KeyVal& pair : batch.pairs) {
    log::trace(kvs::kDsLogTarget, "read change feed; [{}]", fmt::join(pair.first, ", "));
    auto decoded = key::cf_key_read(pair.first);
    if (!decoded) return fail(err::Internal{fmt::format("undecodable change-feed key: {}", decoded.error().to_string())});
    if (tb && decoded->tb != *tb) continue;
    auto mutations = table_mutations_decode(pair.second);
    if (!mutations) return fail(err::Internal{sql::stored::to_engine_error(std::move(mutations).error()).to_string()});
    if (out.empty() || out.back().versionstamp != decoded->vs) out.push_back(VersionedChanges{decoded->vs, {}});
    out.back().changes.tables.push_back(std::move(*mutations));
  }
  return out;
}

}  // namespace tolvane::cf
