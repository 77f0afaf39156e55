// ANALYZE INDEX over indexes written through the catalogue: the four trees of a SEARCH index
// (empty, then after indexing), the document ids of a vector index, and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/eval/compute.h"
#include "engine/iam/signin.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/key/database.h"
#include "engine/key/index.h"
#include "engine/key/table.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::eval {
namespace engine_eval_statements_analyze_test {

// Gives the first statement of the text; anything after it would be ignored.
sql::Statement analyze_parse(std::string_view text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q->value.statements.at(0);
}

// Definitions are stored as encoded bytes under their catalogue keys, without running DEFINE. A
// test can therefore set up an index that has never been built, or one whose analyzer does not
// exist.
class AnalyzeTest : public test::IterationTest {
 protected:
  void SetUp() override {
    // Runs first, so that the base set-up cannot overwrite the actor and the analyzer put in place
    // below.
    IterationTest::SetUp();
    iam::Auth a;
    // An owner at the root passes the View check, so tests using opt_ unchanged get to the results
    // and refusals that come after it.
    a.actor.res = iam::Resource{"ann", iam::ResourceKind::Actor, iam::Level::Root{}};
    a.actor.roles = {iam::Role::Owner};
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>(std::move(a)));
    // Opening a SEARCH index looks its analyzer up by name; without this one the first test would
    // end in AzNotFound.
    auto az = std::get<sql::DefineAnalyzerStatement>(
        std::get<sql::DefineStatement>(analyze_parse("DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase")));
    put_raw(key::DatabaseAnalyzer{"test", "test", "simple"}.encode().value(), kvs::definition_to_bytes(az).value());
  }
  sql::DefineIndexStatement define_index(std::string_view query) {
    auto def = std::get<sql::DefineIndexStatement>(std::get<sql::DefineStatement>(analyze_parse(query)));
    // Table and index name come from the parsed definition, so the key matches the one ANALYZE
    // looks up for the same names. Namespace and database must be those selected in opt_.
    put_raw(key::IndexDefinition{"test", "test", def.what.value, def.name.value}.encode().value(),
            sql::stored::index_definition_to_bytes(def).value());
    // Handed back for tests that open the index themselves and need its parameters.
    return def;
  }
  // Success and failure both become one string, a failure as "Name: message", so each test
  // compares text whatever the outcome.
  std::string run(std::string_view query, const dbs::Options& opt) {
    auto r = compute(analyze_parse(query), dbs::Frame(ctx_, opt, *txn_));
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
  std::string run(std::string_view query) { return run(query, opt_); }
};

// What a tree with nothing in it reports, with the fields in the order display prints them.
std::string analyze_zero_tree() { return "{ keys_count: 0, max_depth: 0, nodes_count: 0, total_size: 0 }"; }

TEST_F(AnalyzeTest, SearchIndexReportsItsFourTrees) {
  // Only the definition is stored, so no tree has been written yet; ANALYZE reports zeros for them
  // and does not fail.
  const auto ix = define_index("DEFINE INDEX body ON post FIELDS body SEARCH ANALYZER simple BM25");
  const std::string zero = analyze_zero_tree();
  EXPECT_EQ(run("ANALYZE INDEX body ON post"),
            "{ doc_ids: " + zero + ", doc_lengths: " + zero + ", postings: " + zero + ", terms: " + zero + " }");
  {
    // Opened for writing under the same key names and parameters that ANALYZE uses for reading, so
    // both meet the same trees. The inner scope drops this index before the second ANALYZE.
    auto index = idx::FullTextIndex::open(*ctx_.index_stores(), *txn_, ctx_.cancellation(),
                                          key::index_key_names_new("test", "test", ix),
                                          std::get<sql::SearchParams>(ix.index), idx::TreeStoreMode::Write)
                     .value();
    // One document with two distinct words: one key each in doc_ids and doc_lengths, two in terms.
    // Postings also has two, since the repeated oak adds no second key for the same document.
    ASSERT_TRUE(index
                    .index_document(*txn_, ctx_.cancellation(), test::thing("post", 1),
                                    {sql::Value(sql::Strand{"oak elm oak"})})
                    .has_value());
    // Indexing has to be finished before ANALYZE reads the trees, which it does through this same
    // transaction.
    ASSERT_TRUE(index.finish(*txn_, ctx_.cancellation()).has_value());
  }
  const std::string out = run("ANALYZE INDEX body ON post");
  // Each text stops short of total_size, so the test does not depend on how many bytes a node
  // takes.
  for (const std::string tree : {"doc_ids: { keys_count: 1, max_depth: 1, nodes_count: 1",
                                 "doc_lengths: { keys_count: 1, max_depth: 1, nodes_count: 1",
                                 "postings: { keys_count: 2, max_depth: 1, nodes_count: 1",
                                 "terms: { keys_count: 2, max_depth: 1, nodes_count: 1"})
    EXPECT_NE(out.find(tree), std::string::npos) << out;
}

TEST_F(AnalyzeTest, VectorIndexReportsItsDocumentIds) {
  define_index("DEFINE INDEX pos ON cam FIELDS pos MTREE DIMENSION 2");
  // For a vector index the answer has doc_ids alone; the tree of the vectors is not reported.
  EXPECT_EQ(run("ANALYZE INDEX pos ON cam"), "{ doc_ids: " + analyze_zero_tree() + " }");
}

TEST_F(AnalyzeTest, Refusals) {
  // Unique and plain indexes are neither SEARCH nor MTREE, so both fall through to the same final
  // refusal.
  define_index("DEFINE INDEX email ON person FIELDS email UNIQUE");
  define_index("DEFINE INDEX name ON person FIELDS name");
  // No analyzer called gone is stored: the index is found, and the failure comes from opening it.
  define_index("DEFINE INDEX note ON person FIELDS note SEARCH ANALYZER gone BM25");
  const std::string plain = "FeatureNotYetImplemented: Feature not yet implemented: Statistics on unique and non-unique indexes.";
  EXPECT_EQ(run("ANALYZE INDEX email ON person"), plain);
  EXPECT_EQ(run("ANALYZE INDEX name ON person"), plain);
  EXPECT_EQ(run("ANALYZE INDEX nope ON person"), "IxNotFound: The index 'nope' does not exist");
  EXPECT_EQ(run("ANALYZE INDEX note ON person"), "AzNotFound: The analyzer 'gone' does not exist");
  // The same actor without a selected namespace: email exists in the store, yet the error is
  // NsEmpty, because the selection is resolved before the index is looked up. Searching with rfind
  // from position 0 compares just the start of the text.
  EXPECT_EQ(run("ANALYZE INDEX email ON person", dbs::Options().with_auth(opt_.auth())).rfind("NsEmpty", 0), 0u);
}

// ANALYZE views an index of the session's database: any role at the root, in that namespace or
// in that database may; a session of another namespace or database, a scope user, an actor
// without roles and an anonymous one (with authentication on) may not.
TEST_F(AnalyzeTest, SessionsThatMayAndMayNotView) {
  define_index("DEFINE INDEX pos ON cam FIELDS pos MTREE DIMENSION 2");
  // Builds an actor at a given level, so that a case differs from its neighbours in level and
  // roles alone.
  const auto actor = [](iam::Level level, std::vector<iam::Role> roles) {
    iam::Auth a;
    a.actor.res = iam::Resource{"kim", iam::ResourceKind::Actor, std::move(level)};
    a.actor.roles = std::move(roles);
    return a;
  };
  const std::string allowed = "{ doc_ids: " + analyze_zero_tree() + " }";
  const std::string refused = "IamError: IAM error: Not enough permissions to perform this action";
  struct Case {
    const char* who;
    iam::Auth auth;
    bool auth_enabled;
    std::string expected;
  };
  // Place outweighs rank: a viewer of this namespace may look, an owner of another may not. The
  // two anonymous cases carry the same empty Auth and differ only in whether authentication is on.
  const std::vector<Case> cases = {
      {"root viewer", iam::auth_for_root(iam::Role::Viewer), true, allowed},
      {"namespace viewer", actor(iam::Level::Namespace{"test"}, {iam::Role::Viewer}), true, allowed},
      {"database editor", actor(iam::Level::Database{"test", "test"}, {iam::Role::Editor}), true, allowed},
      {"anonymous, authentication off", iam::Auth{}, false, allowed},
      {"owner of another database", actor(iam::Level::Database{"test", "other"}, {iam::Role::Owner}), true, refused},
      {"owner of another namespace", actor(iam::Level::Namespace{"other"}, {iam::Role::Owner}), true, refused},
      {"database actor without roles", actor(iam::Level::Database{"test", "test"}, {}), true, refused},
      {"scope user", actor(iam::Level::Scope{"test", "test", "viewer"}, {}), true, refused},
      {"anonymous, authentication on", iam::Auth{}, true, refused},
  };
  for (const Case& c : cases) {
    // Copied from opt_, so the selected namespace and database stay as they are and only the actor
    // and the authentication flag change.
    dbs::Options opt = dbs::Options(opt_).with_auth(std::make_shared<const iam::Auth>(c.auth));
    opt.set_auth_enabled(c.auth_enabled);
    // EXPECT lets the remaining sessions be checked after one fails, and the message names which
    // it was.
    EXPECT_EQ(run("ANALYZE INDEX pos ON cam", opt), c.expected) << c.who;
  }
}

}  // namespace engine_eval_statements_analyze_test
}  // namespace tolvane::eval
