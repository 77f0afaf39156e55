// Test helper for the document pipeline's schema steps: the iteration fixture's store and
// writable transaction, with query text run statement by statement through the real computes (so
// DEFINE FIELD, DEFINE EVENT and the data statements share one transaction), sessions of an owner
// or of a record user, and table definitions written straight into the store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/auth.h"
#include "engine/key/database.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {

class PipelineTest : public IterationTest {
 protected:
  void SetUp() override {
    IterationTest::SetUp();
    as(iam::Level::Root{}, {iam::Role::Owner});
  }
  void as(iam::Level level, std::vector<iam::Role> roles) {
    iam::Auth a;
    a.actor.res = iam::Resource{"person_one", iam::ResourceKind::Actor, std::move(level)};
    a.actor.roles = std::move(roles);
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>(std::move(a)));
  }
  // A record user of the selected database: table and field permissions apply to it.
  void as_record_user() { as(iam::Level::Scope{"test", "test", "web"}, {}); }

  // Every statement of `text` in order; the answer of each as text (the value's display, or the
  // error's text), stopping after the first error.
  std::vector<std::string> run(std::string_view text) {
    std::vector<std::string> out;
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().to_string());
    if (!q) return out;
    const dbs::Frame frame(ctx_, opt_, *txn_);
    for (const sql::Statement& st : q->value.statements) {
      Result<sql::Value> r = std::visit(
          [&](const auto& s) -> Result<sql::Value> {
            if constexpr (requires { eval::statement_compute(s, frame); }) {
              return eval::statement_compute(s, frame);
            } else {
              return fail(err::Unreachable{"this statement kind is not run by the pipeline fixture"});
            }
          },
          static_cast<const sql::StatementVariant&>(st));
      out.push_back(r ? sql::display(*r) : r.error().to_string());
      if (!r) break;
    }
    return out;
  }
  // The answer of the last statement of `text`.
  std::string last(std::string_view text) {
    const std::vector<std::string> all = run(text);
    return all.empty() ? "" : all.back();
  }

  // A DEFINE TABLE written straight into the store, as the statement would store it.
  void define_table(std::string_view text) {
    auto q = syn::parse_query(text);
    ASSERT_TRUE(q.has_value()) << text;
    const auto& d = std::get<sql::DefineStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    const auto& def = std::get<sql::DefineTableStatement>(d);
    put_raw(key::DatabaseTable{"test", "test", def.name.value}.encode().value(),
            sql::stored::table_definition_to_bytes(def).value());
  }
};

}  // namespace tolvane::test
