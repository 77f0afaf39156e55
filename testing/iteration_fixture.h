// Test helper for the iterator and the processor: a store in a temporary directory with one open
// writable shared transaction, options with namespace and database "test" selected, a root
// context, writers of records and graph edges, and a stand-in document pipeline that records
// what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/key/graph.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::test {

// Answers each record with its current value (or with `answer` when set) and keeps every record.
class RecordingPipeline : public dbs::DocumentPipeline {
 public:
  Result<sql::Value> process(const dbs::Frame& frame, const dbs::IterationStatement&,
                             dbs::ProcessedRecord&& record) override {
    seen.push_back(record);
    if (on_record) on_record(frame.ctx(), seen.size());
    if (answer) return answer(record);
    return record.value.current();
  }

  // The record ids handed on, as table:id texts ("-" for a plain value).
  std::vector<std::string> things() const {
    std::vector<std::string> out;
    for (const auto& r : seen) out.push_back(r.thing ? sql::display(*r.thing) : "-");
    return out;
  }

  std::vector<dbs::ProcessedRecord> seen;
  std::function<Result<sql::Value>(const dbs::ProcessedRecord&)> answer;
  std::function<void(const dbs::Context&, std::size_t count)> on_record;
};

inline sql::Thing thing(std::string tb, std::int64_t id) { return sql::Thing{std::move(tb), sql::Id{id}}; }
inline sql::Thing thing(std::string tb, std::string id) { return sql::Thing{std::move(tb), sql::Id{std::move(id)}}; }

class IterationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
    opt_ = dbs::Options()
               .with_ns(std::make_shared<const std::string>("test"))
               .with_db(std::make_shared<const std::string>("test"));
  }
  void TearDown() override {
    auto g = txn_->lock();
    if (!g->is_done()) {
      ASSERT_TRUE(g->cancel().has_value());
    }
  }

  void put_raw(const kvs::Key& key, const kvs::Val& val) {
    auto g = txn_->lock();
    ASSERT_TRUE(g->set(key, val).has_value());
  }
  void put(const sql::Thing& t, const sql::Value& v) {
    put_raw(key::thing_key_new("test", "test", t.tb, t.id).encode().value(),
            sql::stored::document_to_stored_bytes(v).value());
  }
  // A record whose value is its own id, so answers show which record they came from.
  void put_self(const sql::Thing& t) { put(t, sql::Value(t)); }
  void put_edge(const sql::Thing& from, sql::Dir dir, const sql::Thing& to) {
    put_raw(key::graph_key_new("test", "test", from.tb, from.id, dir, to).encode().value(), {});
  }

  TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<kvs::SharedTransaction> txn_;
  dbs::Context ctx_;
  dbs::Options opt_;
  RecordingPipeline pipeline_;
};

}  // namespace tolvane::test
