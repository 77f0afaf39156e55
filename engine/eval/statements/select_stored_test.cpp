// A whole-table SELECT in the stored form: the records' bytes where each record is its own
// answer, decoding to exactly what the ordinary SELECT answers; the ordinary road wherever a
// clause, a permission, the table or a record's content could make the answer differ.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/eval/statements/select_stored.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_eval_select_stored_test {

class SelectStoredTest : public PipelineTest {
 protected:
  // The stored form's answer to `text` (one SELECT) decoded and displayed, or nullopt when the
  // statement takes the ordinary road.
  std::optional<std::string> stored(std::string_view text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    auto s = std::get<sql::SelectStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    s.stored_form = true;
    auto r = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
    EXPECT_TRUE(r.has_value()) << text;
    if (!r || !r->has_value()) return std::nullopt;
    sql::Array decoded;
    for (const sql::Value& item : std::get<sql::Array>((*r)->variant()).values) {
      auto v = sql::stored::value_from_stored_slice(std::get<sql::Bytes>(item.variant()).bytes);
      EXPECT_TRUE(v.has_value()) << text;
      if (!v) return std::nullopt;
      decoded.values.push_back(std::move(*v));
    }
    return sql::display(sql::Value(std::move(decoded)));
  }
  void fresh() {
    TearDown();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
};

constexpr const char* kPeople =
    "CREATE person:a SET n = 1, name = 'Ann', tags = ['x', 2, 3.5, NONE, NULL, true], home = { at: place:⟨h 1⟩ };"
    "CREATE person:b SET n = -2";

TEST_F(SelectStoredTest, EachCaseAnswersAsTheOrdinarySelect) {
  struct Case {
    const char* name;
    const char* setup;  // after the records
    const char* statement;
    bool stored;
  };
  const Case cases[] = {
      {"plain", "", "SELECT * FROM person", true},
      {"a field definition", "DEFINE FIELD n ON person TYPE int", "SELECT * FROM person", true},
      {"where", "", "SELECT * FROM person WHERE n = 1", false},
      {"a projection", "", "SELECT n FROM person", false},
      {"omit", "", "SELECT * OMIT n FROM person", false},
      {"limit", "", "SELECT * FROM person LIMIT 1", false},
      {"order", "", "SELECT * FROM person ORDER BY n", false},
      {"only one record", "", "SELECT * FROM person:a", false},
      {"two targets", "", "SELECT * FROM person, person", false},
      {"a future", "CREATE person:c SET f = <future> { 1 + 1 }", "SELECT * FROM person", false},
      {"a datetime", "CREATE person:c SET at = d'2024-01-01T00:00:00Z'", "SELECT * FROM person", false},
      {"an edge", "RELATE person:a->knows:k->person:b", "SELECT * FROM knows", false},
      {"a view", "DEFINE TABLE people AS SELECT n FROM person", "SELECT * FROM people", false},
      {"an undefined table", "", "SELECT * FROM nothing_here", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_FALSE(run(kPeople).empty());
    if (*c.setup != '\0') ASSERT_FALSE(run(c.setup).empty());
    const std::optional<std::string> answer = stored(c.statement);
    EXPECT_EQ(answer.has_value(), c.stored);
    if (answer) EXPECT_EQ(*answer, last(c.statement));
  }
}

TEST_F(SelectStoredTest, AnEmptyTableAnswersAnEmptyList) {
  ASSERT_FALSE(run("DEFINE TABLE person").empty());
  EXPECT_EQ(stored("SELECT * FROM person"), "[]");
}

TEST_F(SelectStoredTest, ARecordUserIsJudgedRecordByRecord) {
  ASSERT_FALSE(run(kPeople).empty());
  as_record_user();
  EXPECT_EQ(stored("SELECT * FROM person"), std::nullopt);
}

}  // namespace engine_eval_select_stored_test
}  // namespace tolvane::test
