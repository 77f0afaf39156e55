#include "engine/cf/change_feed_read.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/cf/changes_value.h"
#include "engine/cf/table_mutations_codec.h"
#include "engine/cnf/value_budget.h"
#include "engine/err/within_memory.h"
#include "engine/key/change.h"
#include "engine/key/decode.h"
#include "engine/key/kv.h"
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

EngineError change_set_too_large(const kvs::Versionstamp& vs, std::uint64_t budget) {
  const std::uint64_t counter = kvs::versionstamp_counter(vs);
  const std::uint64_t past = counter == std::numeric_limits<std::uint64_t>::max() ? counter : counter + 1;
  return EngineError(err::ChangeSetTooLarge{versionstamp_shown(vs), past, budget, std::string(cnf::value_budget_setting(budget))});
}

}  // namespace

kvs::Versionstamp versionstamp_of_counter(std::uint64_t n) {
  kvs::Versionstamp vs{};
  for (std::size_t i = 0; i < 8; ++i) vs[i] = static_cast<std::uint8_t>(n >> (8 * (7 - i)));
  return vs;
}

Result<std::vector<VersionedChanges>> change_feed_read(kvs::Transaction& tx, std::string_view ns, std::string_view db,
                                                       std::optional<std::string_view> tb, const sql::ShowSince& since,
                                                       std::optional<std::uint32_t> limit,
                                                       std::optional<std::uint64_t> budget) {
  const kvs::Versionstamp start = TRY(cf_read_start(tx, ns, db, since));
  const kvs::RangeCursor range{TRY(key::change_key_prefix_ts(ns, db, start)), TRY(key::change_key_suffix(ns, db))};
  // Read where the store holds them: an entry of another table than the one asked for is passed
  // over by its key, its changes never copied nor decoded, and an entry asked for is decoded
  // straight from the store's bytes.
  std::vector<VersionedChanges> out;
  std::optional<EngineError> failed;
  std::uint64_t set_bytes = 0;  // the stored bytes of the set being read
  auto read = [&](kvs::KeyRef k, kvs::ValRef v) -> Result<void> {
    log::trace(kvs::kDsLogTarget, "read change feed; [{}]", fmt::join(k, ", "));
    auto decoded = key::cf_key_read(k);
    if (!decoded) {
      failed = EngineError(err::Internal{fmt::format("undecodable change-feed key: {}", decoded.error().to_string())});
      return fail(err::Ignore{});
    }
    if (tb && decoded->tb != *tb) return {};
    const bool new_set = out.empty() || out.back().versionstamp != decoded->vs;
    const std::size_t held_before = new_set ? out.size() : out.size() - 1;
    set_bytes = (new_set ? 0 : set_bytes) + v.size();
    // A set is held whole or not at all: one past a record's share of the budget, by its stored
    // bytes or by what it takes once decoded on its own, is refused by its versionstamp, so that
    // its reader may go on past it.
    if (budget && set_bytes > cnf::record_size_limit(*budget)) {
      failed = change_set_too_large(decoded->vs, *budget);
      return fail(err::Ignore{});
    }
    Result<void> taken = err::refusal_as_error([&]() -> Result<void> {
      auto mutations = table_mutations_decode(v);
      if (!mutations) return fail(err::Internal{sql::stored::to_engine_error(std::move(mutations).error()).to_string()});
      if (new_set) out.push_back(VersionedChanges{decoded->vs, {}});
      out.back().changes.tables.push_back(std::move(*mutations));
      return {};
    });
    if (!taken) {
      const bool alone = held_before == 0 && taken.error().is<err::TxValueTooLarge>();
      failed = budget && alone ? change_set_too_large(decoded->vs, *budget) : std::move(taken).error();
      return fail(err::Ignore{});
    }
    return {};
  };
  auto scanned = tx.scan_in_place(range, limit.value_or(kDefaultChangeLimit), read);
  if (failed) return fail(std::move(*failed));
  if (!scanned) return fail(std::move(scanned).error());
  return out;
}

}  // namespace tolvane::cf
