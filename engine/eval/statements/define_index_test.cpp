// DEFINE INDEX: the stored definition, the old index data removed under the index's own root only,
// and the rebuild that writes every record's entries (refused on a unique duplicate).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/idx/index_entry.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/index_key_names.h"
#include "engine/key/index.h"
#include "engine/key/table.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/definitions.h"
#include "testing/statement_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_define_index_test {

struct DefineIndexNode {
  std::vector<std::uint8_t> bytes;
};

class DefineIndexTest : public StatementTest {
 protected:
  // The records the index's entries point at, in key order.
  std::vector<std::string> holders(std::string_view tb, std::string_view ix) {
    const auto b = key::key_index_prefix("test", "test", tb, ix).value();
    const auto e = key::key_index_suffix("test", "test", tb, ix).value();
    const auto pairs = txn_->lock()->get_range(b, e).value();
    std::vector<std::string> out;
    for (const auto& [k, v] : pairs)
      out.push_back(sql::display(idx::index_entry_thing(v).value()));
    return out;
  }
  kvs::Key root(std::string_view tb, std::string_view ix) { return key::IndexRoot{"test", "test", tb, ix}.encode().value(); }
  kvs::Key def_key(std::string_view tb, std::string_view ix) {
    return key::IndexDefinition{"test", "test", tb, ix}.encode().value();
  }
};

TEST_F(DefineIndexTest, TheDefinitionIsStoredAndTheTableIndexed) {
  ASSERT_EQ(answer("CREATE person:1 SET age = 3; CREATE person:2 SET age = 3"), "[{ age: 3, id: person:2 }]");
  ASSERT_EQ(answer("DEFINE INDEX age ON person FIELDS age"), "NONE");
  const auto def = std::get<sql::DefineIndexStatement>(
      std::get<sql::DefineStatement>(syn::parse_query("DEFINE INDEX age ON person FIELDS age")->value.statements.at(0)));
  EXPECT_EQ(raw(def_key("person", "age")), sql::stored::index_definition_to_bytes(def).value());
  // Equal values are no conflict for a plain index; unchanged records are indexed all the same.
  EXPECT_EQ(holders("person", "age"), (std::vector<std::string>{"person:1", "person:2"}));
  // Later writes keep it, through the definition now cached for the table.
  ASSERT_EQ(answer("CREATE person:3 SET age = 4"), "[{ age: 4, id: person:3 }]");
  EXPECT_EQ(holders("person", "age"), (std::vector<std::string>{"person:1", "person:2", "person:3"}));
}

TEST_F(DefineIndexTest, RedefiningClearsOnlyItsOwnRootAndIndexesAnew) {
  ASSERT_EQ(answer("CREATE person:1 SET age = 3, tag = 'a'; CREATE cam_a:1 SET age = 3"), "[{ age: 3, id: cam_a:1 }]");
  ASSERT_EQ(answer("DEFINE INDEX idx ON person FIELDS age; DEFINE INDEX idx2 ON person FIELDS age; "
                   "DEFINE INDEX idx ON cam_a FIELDS age"),
            "NONE");
  // Something an earlier index of the name left behind, and its full-text state under the table.
  kvs::Key stray = root("person", "idx");
  stray.push_back('z');
  put_raw(stray, {1});
  const kvs::Key state = key::IndexFullTextState{"test", "test", "person", "idx"}.encode().value();
  put_raw(state, {1});

  ASSERT_EQ(answer("DEFINE INDEX idx ON person FIELDS tag"), "NONE");
  EXPECT_EQ(raw(stray), std::nullopt);
  EXPECT_EQ(raw(state), std::nullopt);
  EXPECT_EQ(holders("person", "idx"), (std::vector<std::string>{"person:1"}));
  const auto ix = kvs::catalogue::get<kvs::def::Index>(*txn_->lock(), "test", "test", "person", "idx").value();
  EXPECT_EQ(sql::display(ix.cols.idioms.at(0)), "tag");
  // idx2 and the index of the same name on another table are untouched.
  EXPECT_EQ(holders("person", "idx2"), (std::vector<std::string>{"person:1"}));
  EXPECT_EQ(holders("cam_a", "idx"), (std::vector<std::string>{"cam_a:1"}));
}

TEST_F(DefineIndexTest, RedefiningReleasesTheNodeCachesOfTheOldIndex) {
  ASSERT_EQ(answer("DEFINE INDEX body ON post FIELDS body SEARCH ANALYZER simple BM25"), "NONE");
  const auto old = kvs::catalogue::get<kvs::def::Index>(*txn_->lock(), "test", "test", "post", "body").value();
  idx::IndexStoreRegistry& stores = *ctx_.index_stores();
  const auto names = key::index_key_names_new("test", "test", old);
  for (const auto kind : {key::TreeNodeKind::DocIds, key::TreeNodeKind::DocLengths, key::TreeNodeKind::Postings,
                          key::TreeNodeKind::Terms})
    stores.cache_for<DefineIndexNode>({kind, names}, 1, 0, idx::TreeStoreMode::Read);
  ASSERT_EQ(stores.len(), 4u);
  ASSERT_EQ(answer("DEFINE INDEX body ON post FIELDS body"), "NONE");
  EXPECT_EQ(stores.len(), 0u);
}

TEST_F(DefineIndexTest, AUniqueIndexOverADuplicateFailsAndKeepsWhatWasWritten) {
  ASSERT_EQ(answer("CREATE person:1 SET email = 'a@x'; CREATE person:2 SET email = 'a@x'"),
            "[{ email: 'a@x', id: person:2 }]");
  EXPECT_EQ(answer("DEFINE INDEX email ON person FIELDS email UNIQUE"),
            "Database index `email` already contains 'a@x', with record `person:1`");
  // The statement undoes nothing itself: the definition and the first record's entry stay.
  EXPECT_NE(raw(def_key("person", "email")), std::nullopt);
  EXPECT_EQ(holders("person", "email"), (std::vector<std::string>{"person:1"}));
}

TEST_F(DefineIndexTest, AMissingTableIsMadeOnDemandUnlessStrict) {
  dbs::Options strict = opt_;
  strict.set_strict(true);
  ASSERT_EQ(answer("DEFINE NAMESPACE test; DEFINE DATABASE test"), "NONE");
  auto r = run_with("DEFINE INDEX age ON person FIELDS age", strict);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The table 'person' does not exist");
  EXPECT_EQ(raw(def_key("person", "age")), std::nullopt);

  ASSERT_EQ(answer("DEFINE INDEX age ON person FIELDS age"), "NONE");
  EXPECT_NE(raw(key::DatabaseTable{"test", "test", "person"}.encode().value()), std::nullopt);
  EXPECT_TRUE(holders("person", "age").empty());
}

TEST_F(DefineIndexTest, ASelectWithAWhereOverAnIndexedTableScansAndFilters) {
  ASSERT_EQ(answer("CREATE person:1 SET age = 3; CREATE person:2 SET age = 4; DEFINE INDEX age ON person FIELDS age"),
            "NONE");
  EXPECT_EQ(answer("SELECT * FROM person WHERE age = 4"), "[{ age: 4, id: person:2 }]");
  EXPECT_EQ(answer("SELECT * FROM person WHERE age > 10"), "[]");
}

}  // namespace engine_eval_statements_define_index_test
}  // namespace tolvane::test
