// A store in a temporary directory that runs query text through the executor as the embedded
// owner of the store (no sign-in), with namespace and database "bench" selected, each run in
// transactions of its own. The benches that time queries share it; `db` is open for raw reads.
//
// Threads: one caller at a time.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/executor.h"
#include "engine/dbs/options.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/entries.h"
#include "testing/store_source.h"
#include "testing/temp_dir.h"

namespace tolvane::bench {

inline constexpr const char* kBenchNs = "bench";
inline constexpr const char* kBenchDb = "bench";

class BenchQueryStore {
 public:
  BenchQueryStore() : db(kvs::rocksdb::Db::open(dir.sub("store")).value()) {}

  // The last statement's answer.
  Result<sql::Value> run(const std::string& text) {
    auto query = syn::parse_query(text);
    if (!query) return std::unexpected(std::move(query.error()));
    test::StoreSource source(db);
    dbs::Executor executor(source);
    dbs::Options opt = dbs::Options()
                           .with_ns(std::make_shared<const std::string>(kBenchNs))
                           .with_db(std::make_shared<const std::string>(kBenchDb));
    opt.set_auth_enabled(false);
    auto out = executor.execute(dbs::Context(), std::move(opt), std::move(query->value.statements));
    if (!out) return std::unexpected(std::move(out.error()));
    if (out->responses.empty()) return sql::Value();
    return std::move(out->responses.back().result);
  }

  test::TempDir dir;
  std::shared_ptr<kvs::rocksdb::Db> db;
};

// Ends the bench where a step of its set-up failed: its figures would mean nothing.
inline void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench: %s failed\n", what);
    std::abort();
  }
}

// Records `from` to `to` made by `body` (which reads `$i`), in FOR statements of 5 000 numbers
// each, so that no statement holds the whole table.
inline void fill(BenchQueryStore& f, const std::string& body, std::int64_t from, std::int64_t to) {
  for (std::int64_t lo = from; lo <= to; lo += 5'000) {
    std::string numbers;
    for (std::int64_t i = lo; i <= std::min(to, lo + 4'999); ++i) numbers += fmt::format("{}{}", numbers.empty() ? "" : ",", i);
    auto r = f.run(fmt::format("FOR $i IN [{}] {{ {}; }}", numbers, body));
    if (!r) std::fprintf(stderr, "%s\n", r.error().to_string().c_str());
    must(static_cast<bool>(r), "a fill");
  }
}

}  // namespace tolvane::bench
