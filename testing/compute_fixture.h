// Test helper: what value evaluation needs around it (a store in a temporary directory, one shared
// read transaction, a root context and default options), and short builders of syntax-tree values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/current_doc.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/text/display.h"
#include "testing/temp_dir.h"

namespace tolvane::test {

class ComputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = kvs::rocksdb::Db::open(dir_.sub("db")).value();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  }
  void TearDown() override {
    auto g = txn_->lock();
    if (!g->is_done()) {
      ASSERT_TRUE(g->cancel().has_value());
    }
  }

  Result<sql::Value> eval(const sql::Value& v, const dbs::Options& opt,
                          const eval::CurrentDoc* doc = nullptr) {
    return eval::compute(v, frame(opt, doc));
  }
  // The fixture's context and transaction with `opt` and `doc`.
  dbs::Frame frame(const dbs::Options& opt, const eval::CurrentDoc* doc = nullptr) {
    return dbs::Frame(ctx_, opt, *txn_, doc);
  }
  dbs::Frame frame(const dbs::Options&&, const eval::CurrentDoc* = nullptr) = delete;
  dbs::Frame frame(const eval::CurrentDoc* doc = nullptr) { return frame(opt_, doc); }
  Result<sql::Value> eval(const sql::Value& v) { return eval(v, opt_); }

  // The display text of the result, or "error <Name>: <text>".
  static std::string shown(const Result<sql::Value>& r) {
    if (r) return sql::display(*r);
    return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
  }

  static dbs::Options with_selection(dbs::Options opt, bool ns, bool db) {
    if (ns) opt = std::move(opt).with_ns(std::make_shared<const std::string>("test"));
    if (db) opt = std::move(opt).with_db(std::make_shared<const std::string>("test"));
    return opt;
  }

  TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::shared_ptr<kvs::SharedTransaction> txn_;
  dbs::Context ctx_;
  dbs::Options opt_;
};

inline sql::Value num(std::int64_t v) { return sql::Value(sql::Number(v)); }
inline sql::Value flt(double v) { return sql::Value(sql::Number(v)); }
inline sql::Value str(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
inline sql::Value arr(std::vector<sql::Value> v) { return sql::Value(sql::Array{std::move(v)}); }
inline sql::Value param(std::string name) { return sql::Value(sql::Param{sql::Ident{std::move(name)}}); }
inline sql::Value bin(sql::Value l, sql::Operator o, sql::Value r) {
  return sql::Value(sql::Expression(sql::Expression::Binary{std::move(l), o, std::move(r)}));
}
inline sql::Value un(sql::Operator o, sql::Value v) {
  return sql::Value(sql::Expression(sql::Expression::Unary{o, std::move(v)}));
}
// A value whose evaluation always fails (InvalidModel), to show what is never evaluated.
inline sql::Value failing() { return sql::Value(sql::Model{"m", "1", {}}); }

}  // namespace tolvane::test
