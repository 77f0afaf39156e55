// A whole-table SELECT in the stored form: the records' bytes where the statement's answer for a
// plain record is the record itself, each decoding to exactly what the ordinary SELECT answers
// where it is plain within the stored form's levels (what a reader checks as it reads it); the
// ordinary road wherever a clause, a permission or the table could make the answer differ.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/eval/statements/select_stored.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_eval_select_stored_test {

class SelectStoredTest : public PipelineTest {
 protected:
  // The stored form's answer to `text` (one SELECT) as a reader takes it: nullopt when the
  // statement takes the ordinary road; else whether each record is its own answer, and the records
  // decoded and displayed where all are.
  struct Stored {
    bool answer = false;
    std::string records;
  };
  std::optional<Stored> stored(std::string_view text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    auto s = std::get<sql::SelectStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    s.stored_form = true;
    auto r = eval::select_stored_records(s, dbs::Frame(ctx_, opt_, *txn_));
    EXPECT_TRUE(r.has_value()) << text;
    if (!r || !r->has_value()) return std::nullopt;
    sql::Array decoded;
    for (const sql::Value& item : std::get<sql::Array>((*r)->variant()).values) {
      const auto& bytes = std::get<sql::Bytes>(item.variant()).bytes;
      if (!sql::stored::stored_record_is_answer(bytes)) return Stored{};
      auto v = sql::stored::value_from_stored_slice(bytes);
      EXPECT_TRUE(v.has_value()) << text;
      if (!v) return std::nullopt;
      decoded.values.push_back(std::move(*v));
    }
    return Stored{true, sql::display(sql::Value(std::move(decoded)))};
  }
  void fresh() {
    TearDown();
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  }
};

constexpr const char* kPeople =
    "CREATE person:a SET n = 1, name = 'Ann', tags = ['x', 2, 3.5, NONE, NULL, true], home = { at: place:⟨h 1⟩ };"
    "CREATE person:b SET n = -2";

// `levels` of lists around a number, in a record's field: the record nests levels + 2 deep. Each
// list is put around the field's value by a statement of its own (the parser nests less deep).
std::string nested_lists(int levels) {
  std::string text = "CREATE person:c SET deep = 1";
  for (int i = 0; i < levels; ++i) text += "; UPDATE person:c SET deep = [deep]";
  return text;
}

TEST_F(SelectStoredTest, EachCaseAnswersAsTheOrdinarySelect) {
  struct Case {
    const char* name;
    std::string setup;  // after the records
    const char* statement;
    bool bytes;   // answered with the records' bytes
    bool answer;  // and each record is its own answer
  };
  const int room = static_cast<int>(sql::stored::kStoredFormLevels) - 2;
  const Case cases[] = {
      {"plain", "", "SELECT * FROM person", true, true},
      {"a field definition", "DEFINE FIELD n ON person TYPE int", "SELECT * FROM person", true, true},
      {"nested to the stored form's levels", nested_lists(room), "SELECT * FROM person", true, true},
      {"where", "", "SELECT * FROM person WHERE n = 1", false, false},
      {"a projection", "", "SELECT n FROM person", false, false},
      {"omit", "", "SELECT * OMIT n FROM person", false, false},
      {"limit", "", "SELECT * FROM person LIMIT 1", false, false},
      {"order", "", "SELECT * FROM person ORDER BY n", false, false},
      {"only one record", "", "SELECT * FROM person:a", false, false},
      {"two targets", "", "SELECT * FROM person, person", false, false},
      {"a view", "DEFINE TABLE people AS SELECT n FROM person", "SELECT * FROM people", false, false},
      {"an undefined table", "", "SELECT * FROM nothing_here", false, false},
      // Bytes a reader leaves to the ordinary road.
      {"a future", "CREATE person:c SET f = <future> { 1 + 1 }", "SELECT * FROM person", true, false},
      {"a datetime", "CREATE person:c SET at = d'2024-01-01T00:00:00Z'", "SELECT * FROM person", true, false},
      {"an edge", "RELATE person:a->knows:k->person:b", "SELECT * FROM knows", true, false},
      {"nested past the stored form's levels", nested_lists(room + 1), "SELECT * FROM person", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_FALSE(run(kPeople).empty());
    if (!c.setup.empty()) {
      ASSERT_FALSE(run(c.setup).empty());
    }
    const std::optional<Stored> answer = stored(c.statement);
    EXPECT_EQ(answer.has_value(), c.bytes);
    if (!answer) continue;
    EXPECT_EQ(answer->answer, c.answer);
    if (answer->answer) {
      EXPECT_EQ(answer->records, last(c.statement));
    }
  }
}

TEST_F(SelectStoredTest, AnEmptyTableAnswersAnEmptyList) {
  ASSERT_FALSE(run("DEFINE TABLE person").empty());
  const std::optional<Stored> answer = stored("SELECT * FROM person");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->records, "[]");
}

TEST_F(SelectStoredTest, ARecordUserIsJudgedRecordByRecord) {
  ASSERT_FALSE(run(kPeople).empty());
  as_record_user();
  EXPECT_FALSE(stored("SELECT * FROM person").has_value());
}

}  // namespace engine_eval_select_stored_test
}  // namespace tolvane::test
