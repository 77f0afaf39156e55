#include "engine/cf/change_feed_read.h"

#include <optional>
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
  // Read where the store holds them: an entry of another table than the one asked for is passed
  // over by its key, its changes never copied nor decoded, and an entry asked for is decoded
  // straight from the store's bytes.
  std::vector<VersionedChanges> out;
  std::optional<EngineError> failed;
  auto read = [&](kvs::KeyRef k, kvs::ValRef v) -> Result<void> {
    log::trace(kvs::kDsLogTarget, "read change feed; [{}]", fmt::join(k, ", "));
    auto decoded = key::cf_key_read(k);
    if (!decoded) {
      failed = EngineError(err::Internal{fmt::format("undecodable change-feed key: {}", decoded.error().to_string())});
      return fail(err::Ignore{});
    }
    if (tb && decoded->tb != *tb) return {};
    auto mutations = table_mutations_decode(v);
    if (!mutations) {
      failed = EngineError(err::Internal{sql::stored::to_engine_error(std::move(mutations).error()).to_string()});
      return fail(err::Ignore{});
    }
    if (out.empty() || out.back().versionstamp != decoded->vs) out.push_back(VersionedChanges{decoded->vs, {}});
    out.back().changes.tables.push_back(std::move(*mutations));
    return {};
  };
  auto scanned = tx.scan_in_place(range, limit.value_or(kDefaultChangeLimit), read);
  if (failed) return fail(std::move(*failed));
  if (!scanned) return fail(std::move(scanned).error());
  return out;
}

}  // namespace tolvane::cf
