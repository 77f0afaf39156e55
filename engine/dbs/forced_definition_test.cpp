// The forced-definition predicates over a table of definitions and record ids.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/dbs/forced_definition.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_forced_definition_test {

// D names the kind of definition expected from the text. Only the first statement is read, and the
// definition is returned by value, so it outlives the parsed query.
template <class D>
D forced_parse(std::string_view text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text;
  // A statement of another kind makes std::get throw, which fails the test instead of comparing
  // the wrong definition.
  return std::get<D>(std::get<sql::DefineStatement>(q->value.statements.at(0)));
}

TEST(ForcedDefinition, ATableListAppliesWhenItsFirstViewReadsTheRecordsTable) {
  struct Case {
    std::optional<std::string> first;  // none: an empty list
    std::optional<std::string> table;  // none: a document without a record id
    bool applies;
  };
  // The rows cover both null inputs, a definition without a view, and a match in first and in
  // second place among the sources. "Person" and "person2" guard the exact comparison: neither a
  // difference in case nor a shared prefix may count as a match.
  const std::vector<Case> cases = {
      {std::nullopt, "person", false},
      {"DEFINE TABLE plain", "person", false},
      {"DEFINE TABLE seen AS SELECT * FROM person", std::nullopt, false},
      {"DEFINE TABLE seen AS SELECT * FROM person", "person", true},
      {"DEFINE TABLE seen AS SELECT * FROM cam_a, person", "person", true},
      {"DEFINE TABLE seen AS SELECT * FROM person", "Person", false},
      {"DEFINE TABLE seen AS SELECT * FROM person", "person2", false},
  };
  for (const Case& c : cases) {
    std::optional<sql::DefineTableStatement> def;
    if (c.first) def = forced_parse<sql::DefineTableStatement>(*c.first);
    std::optional<sql::Thing> rid;
    if (c.table) rid = test::thing(*c.table, 1);
    // An absent optional becomes a null pointer; def and rid live in the loop body, so the
    // pointers stay valid through the call.
    EXPECT_EQ(forced_table_applies(def ? &*def : nullptr, rid ? &*rid : nullptr), c.applies)
        << c.first.value_or("(empty)") << " / " << c.table.value_or("(no id)");
  }
}

TEST(ForcedDefinition, AnIndexListAppliesWhenItsFirstIndexIsOnTheRecordsTable) {
  // The one index on person serves every check below, where only the record's table or a null
  // argument changes.
  const auto ix = forced_parse<sql::DefineIndexStatement>("DEFINE INDEX age ON person FIELDS age");
  const sql::Thing person = test::thing("person", 1);
  const sql::Thing upper = test::thing("PERSON", 1);
  const sql::Thing other = test::thing("cam_a", "x");
  EXPECT_TRUE(forced_index_applies(&ix, &person));
  EXPECT_FALSE(forced_index_applies(&ix, &upper));
  EXPECT_FALSE(forced_index_applies(&ix, &other));
  EXPECT_FALSE(forced_index_applies(nullptr, &person));
  EXPECT_FALSE(forced_index_applies(&ix, nullptr));
}

}  // namespace engine_dbs_forced_definition_test
}  // namespace tolvane::dbs
