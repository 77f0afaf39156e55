// Test helper for statements that read and write records: the iteration fixture signed in as a
// root owner, running a whole query text statement by statement in its one transaction, with
// readers of raw keys and of records as they are stored (hidden fields included).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dbs/frame.h"
#include "engine/dbs/processor_reads.h"
#include "engine/eval/compute.h"
#include "engine/iam/signin.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {

class StatementTest : public IterationTest {
 protected:
  void SetUp() override {
    IterationTest::SetUp();
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
  }
  // Each statement in turn; the last answer, or the first error.
  Result<sql::Value> run_with(std::string_view text, const dbs::Options& opt) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    if (!q) return sql::Value();
    sql::Value last;
    for (const sql::Statement& s : q->value.statements) last = TRY(eval::compute(s, dbs::Frame(ctx_, opt, *txn_)));
    return last;
  }
  Result<sql::Value> run(std::string_view text) { return run_with(text, opt_); }
  // The answer as query text, or the error's text.
  std::string answer(std::string_view text) {
    auto r = run(text);
    return r ? sql::display(*r) : r.error().to_string();
  }
  std::optional<kvs::Val> raw(const kvs::Key& key) { return txn_->lock()->get(key).value(); }
  // The record as stored, as query text ("NONE" when absent).
  std::string stored_record(std::string_view tb, sql::Id id) {
    return sql::display(dbs::read_record(opt_, *txn_, tb, id).value());
  }
};

}  // namespace tolvane::test
