// Datastore::open: which storage a path names. Only the store this build carries opens; every
// other engine is refused by name, so that a caller sees why its path does not work.

#include <array>
#include <string>
#include <utility>

#include "engine/dbs/datastore.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/rt/heap_policy.h"
#include "engine/util/log.h"

namespace tolvane::dbs {

namespace {

constexpr std::string_view kStorePrefix = "speedb:";
constexpr std::string_view kStoreUrlPrefix = "speedb://";

std::string not_enabled(std::string_view engine) {
  return "Cannot connect to the `" + std::string(engine) +
         "` storage engine as it is not enabled in this build of RereraRE";
}

struct Refused {
  std::string_view prefix;
  std::string_view engine;
};
constexpr std::array<Refused, 6> kRefused = {{
    {"file:", "rocksdb"},
    {"rocksdb:", "rocksdb"},
    {"webdb:", "webdb"},
    {"tikv:", "tikv"},
    {"fdb:", "foundationdb"},
    {"nimbrakv:", "nimbrakv"},
}};

}  // namespace

std::string store_directory(std::string_view path) {
  while (path.starts_with(kStoreUrlPrefix)) path.remove_prefix(kStoreUrlPrefix.size());
  while (path.starts_with(kStorePrefix)) path.remove_prefix(kStorePrefix.size());
  return std::string(path);
}

Result<std::shared_ptr<Datastore>> Datastore::open(std::string_view path) {
  if (path == "memory") return fail(err::Ds{not_enabled("memory")});
  if (path.starts_with(kStorePrefix)) {
    log::info(kvs::kDsLogTarget, "Starting kvs store at {}", path);
    // Before the store's threads and the sessions' first allocations: they share the capped heaps,
    // whose freed top stays for the next statement's values.
    (void)rt::limit_arenas();
    (void)rt::keep_heap_top();
    Result<std::shared_ptr<kvs::rocksdb::Db>> store = kvs::rocksdb::Db::open(store_directory(path));
    log::info(kvs::kDsLogTarget, "Started kvs store at {}", path);
    if (!store) return fail(std::move(store).error());
    return std::make_shared<Datastore>(std::move(*store));
  }
  for (const auto& r : kRefused) {
    if (path.starts_with(r.prefix)) return fail(err::Ds{not_enabled(r.engine)});
  }
  log::info(kvs::kDsLogTarget, "Unable to load the specified datastore {}", path);
  return fail(err::Ds{"Unable to load the specified datastore"});
}

}  // namespace tolvane::dbs
