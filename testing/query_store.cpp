/*
 * Runs query text through the parser and the executor against a real store and returns the outcome
 * as a flat list of answers. run and run_as differ only in the options they hand to run_with,
 * which builds a new source, executor and context each time, so between calls only the contents of
 * the store carry over. shown_run and must_answer sit on top of these calls.
 */
#include "testing/query_store.h"

#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "engine/dbs/context.h"
#include "engine/dbs/executor.h"
#include "engine/dbs/options.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/text/display.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/entries.h"
#include "testing/store_source.h"

namespace tolvane::test {
namespace {

dbs::Options query_store_options() {
  dbs::Options opt = dbs::Options()
                         .with_ns(std::make_shared<const std::string>("test"))
                         .with_db(std::make_shared<const std::string>("test"));
  // The queries act as the embedded owner of the store, not as a signed-in user.
  opt.set_auth_enabled(false);
  return opt;
}

}  // namespace

// The directory object is made in the initializer list because the store is opened inside it.
QueryStore::QueryStore() : dir_(std::in_place) {
  auto db = kvs::rocksdb::Db::open(dir_->sub("store"));
  if (!db) std::abort();  // a test cannot run without its store
  db_ = std::move(*db);
}

QueryStore::QueryStore(std::shared_ptr<kvs::rocksdb::Db> db) : db_(std::move(db)) {}

// Members are destroyed in reverse order of declaration, so db_ lets go of the store before dir_
// is destroyed.
QueryStore::~QueryStore() = default;

std::vector<Result<sql::Value>> QueryStore::run(std::string_view text) { return run_with(text, query_store_options()); }

std::vector<Result<sql::Value>> QueryStore::run_as(std::string_view text, std::shared_ptr<const iam::Auth> auth) {
  dbs::Options opt = query_store_options().with_auth(std::move(auth));
  // query_store_options turns this off, so it has to be turned on again for `auth` to be judged.
  opt.set_auth_enabled(true);
  return run_with(text, std::move(opt));
}

std::vector<Result<sql::Value>> QueryStore::run_with(std::string_view text, dbs::Options opt) {
  std::vector<Result<sql::Value>> answers;
  auto query = syn::parse_query(text);
  // Nothing has run at this point: one syntax error in a text of three statements gives one
  // answer, not three.
  if (!query) {
    answers.emplace_back(std::unexpected(std::move(query.error())));
    return answers;
  }
  StoreSource source(db_);
  dbs::Executor executor(source);
  auto out = executor.execute(dbs::Context(), std::move(opt), std::move(query->value.statements));
  if (!out) {
    answers.emplace_back(std::unexpected(std::move(out.error())));
    return answers;
  }
  for (auto& r : out->responses) answers.push_back(std::move(r.result));
  return answers;
}

Result<sql::Value> QueryStore::last(std::string_view text) {
  auto answers = run(text);
  // Reached when the run gave no answers at all; a parse failure is itself an answer and is
  // returned below.
  if (answers.empty()) return sql::Value(sql::Value::None{});
  return std::move(answers.back());
}

std::string shown_answers(const std::vector<Result<sql::Value>>& answers) {
  std::string out;
  for (const auto& a : answers) out += (a ? sql::display(*a) : "error: " + a.error().to_string()) + "\n";
  return out;
}

std::shared_ptr<const iam::Auth> web_record_user() {
  iam::Auth a;
  a.actor.res = iam::Resource{"visitor", iam::ResourceKind::Actor, iam::Level::Scope{"test", "test", "web"}};
  return std::make_shared<const iam::Auth>(std::move(a));
}

std::string shown_run(QueryStore& store, std::string_view text, bool as_user) {
  return shown_answers(as_user ? store.run_as(text, web_record_user()) : store.run(text));
}

void must_answer(QueryStore& store, std::string_view text) {
  // The whole text has run before the first check. ASSERT_TRUE leaves only this function, so the
  // calling test goes on after a failure unless it checks for one.
  for (const auto& r : store.run(text)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

}  // namespace tolvane::test
