// A PARALLEL statement answers and stores what the same statement does without PARALLEL, on every
// road by which its documents may write what they share: a nested write behind a cast, in a record
// id's key, in a subquery's LIMIT or START, in a graph step's condition, in a field's VALUE behind
// a cast or a future, in a select permission a record user's subquery meets, in a field's VALUE of
// a row that meets another through a unique index, and a reading subquery over what the others
// write. Each road runs on twin stores, PARALLEL on one and in sequence on the other; the answers
// and the records read back after must be equal, in order, and the sequence's must be the one the
// road expects (so that the road does write what it shares).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"

namespace engine_dbs_parallel_roads_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace iam = tolvane::iam;
namespace test = tolvane::test;

// Each statement's nested write: it counts, and reads what the others made.
constexpr const char* kNested = "UPDATE counter:1 SET seen = (SELECT count() FROM pad GROUP ALL), n += 1 RETURN NONE";
constexpr const char* kRecords =
    "CREATE |src:1..120| SET x = 0 RETURN NONE; CREATE |pad:1..3| RETURN NONE; "
    "CREATE counter:1 SET n = 0 RETURN NONE;";

struct Road {
  const char* name;
  std::string setup;      // run as root on both stores before the statement
  std::string statement;  // without PARALLEL
  std::string read_back;  // run as root on both stores after it
  std::string expected;   // what read_back answers after the statement in sequence
  bool as_record_user = false;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

std::string with_nested(std::string text) {
  for (std::size_t at = text.find("{N}"); at != std::string::npos; at = text.find("{N}")) text.replace(at, 3, kNested);
  return text;
}

std::vector<Result<Value>> run(test::QueryStore& store, const Road& road, const std::string& text) {
  return road.as_record_user ? store.run_as(text, test::web_record_user()) : store.run(text);
}

const std::vector<Road>& roads() {
  static const std::vector<Road> all = {
      {"CastInSet", kRecords, with_nested("UPDATE src SET x = <string> ({N}) RETURN NONE"),
       "SELECT n FROM counter:1", "[{ n: 120 }]\n"},
      {"CastInWhere", kRecords, with_nested("UPDATE src SET x = 1 WHERE <string> ({N}) = '[]' RETURN NONE"),
       "SELECT n FROM counter:1; SELECT count() FROM src WHERE x = 1 GROUP ALL", "[{ n: 120 }]\n[{ count: 120 }]\n"},
      {"CastInReturn", kRecords, with_nested("UPDATE src SET x = 1 RETURN <string> ({N})"), "SELECT n FROM counter:1",
       "[{ n: 120 }]\n"},
      {"RecordIdKey", kRecords, with_nested("UPDATE src SET x = k:[({N})] RETURN NONE"), "SELECT n FROM counter:1",
       "[{ n: 120 }]\n"},
      {"SubqueryLimit", kRecords,
       with_nested("UPDATE src SET x = (SELECT VALUE n FROM counter:1 LIMIT array::len(({N})) + 1) RETURN NONE"),
       "SELECT n FROM counter:1; SELECT VALUE x FROM src:1, src:2, src:3",
       "[{ n: 240 }]\n[[2], [4], [6]]\n"},
      {"SubqueryStart", kRecords,
       with_nested("UPDATE src SET x = (SELECT VALUE n FROM counter:1 START array::len(({N}))) RETURN NONE"),
       "SELECT n FROM counter:1; SELECT VALUE x FROM src:1, src:2, src:3", "[{ n: 120 }]\n[[1], [2], [3]]\n"},
      {"GraphStepCondition", std::string(kRecords) + " RELATE (SELECT VALUE id FROM src)->gl->pad:1 RETURN NONE;",
       with_nested("UPDATE src SET x = ->(gl WHERE ({N}) = []) RETURN NONE"), "SELECT n FROM counter:1",
       "[{ n: 120 }]\n"},
      {"FieldValueBehindCast", std::string(kRecords) + with_nested(" DEFINE FIELD f ON src VALUE <string> ({N});"),
       "UPDATE src SET x = 1 RETURN NONE", "SELECT n FROM counter:1", "[{ n: 120 }]\n"},
      {"FieldValueBehindFuture",
       std::string(kRecords) + with_nested(" DEFINE FIELD f ON src VALUE <future> { {N}; RETURN 1; };"),
       "UPDATE src SET x = 1 RETURN f", "SELECT n FROM counter:1", "[{ n: 120 }]\n"},
      {"GroupedViewFedBehindCast",
       std::string(kRecords) + " DEFINE TABLE fed AS SELECT count() AS c, math::sum(x) AS s FROM src GROUP ALL;",
       with_nested("CREATE |src:200..349| SET x = <int> array::len(<array> ({N})) + 1 RETURN NONE"),
       "SELECT c, s FROM fed; SELECT n FROM counter:1", "[{ c: 270, s: 150 }]\n[{ n: 150 }]\n"},
      {"SelectPermissionOfARecordUser",
       std::string(kRecords) +
           " DEFINE TABLE src PERMISSIONS FULL; DEFINE TABLE counter PERMISSIONS FULL;"
           " DEFINE TABLE pad PERMISSIONS FOR select WHERE (UPDATE counter:1 SET n += 1 RETURN NONE) = [];",
       "UPDATE src SET x = (SELECT VALUE id FROM pad) RETURN NONE", "SELECT n FROM counter:1; SELECT VALUE x FROM src:1",
       "[{ n: 360 }]\n[[pad:1, pad:2, pad:3]]\n", true},
      {"UniqueIndexMeetingWithFieldSideEffect",
       "DEFINE FIELD n ON t VALUE <int> { CREATE t_log RETURN NONE; RETURN $value; };"
       " DEFINE INDEX tn ON t FIELDS n UNIQUE; CREATE t:1 SET n = 1 RETURN NONE; CREATE t:2 SET n = 2 RETURN NONE;",
       "INSERT INTO t [{ id: 11, n: 1 }, { id: 12, n: 2 }] RETURN NONE",
       "SELECT count() FROM t_log GROUP ALL; SELECT id, n FROM t ORDER BY id",
       "[{ count: 6 }]\n[{ id: t:1, n: 1 }, { id: t:2, n: 2 }]\n"},
      {"ReadingSubqueryOverTheOthersWrites", "CREATE |t:1..120| SET done = false RETURN NONE;",
       "UPDATE t SET k = (SELECT VALUE id FROM t WHERE done = true), done = true RETURN NONE",
       "SELECT count() FROM (SELECT array::len(k) AS l FROM t GROUP BY l) GROUP ALL; "
       "SELECT VALUE array::len(k) FROM t:1, t:2, t:3",
       "[{ count: 120 }]\n[0, 1, 2]\n"},
  };
  return all;
}

class ParallelRoads : public ::testing::TestWithParam<Road> {};

TEST_P(ParallelRoads, AnswerAndStoreWhatTheSequenceDoes) {
  const Road& road = GetParam();
  test::QueryStore parallel;
  test::QueryStore sequential;
  for (test::QueryStore* store : {&parallel, &sequential}) {
    for (const auto& answer : store->run(road.setup)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
  }
  const std::string ours = test::shown_answers(run(parallel, road, road.statement + " PARALLEL;"));
  const std::string theirs = test::shown_answers(run(sequential, road, road.statement + ";"));
  EXPECT_EQ(ours, theirs) << "the answers differ";
  const std::string expected = test::shown_answers(sequential.run(road.read_back));
  EXPECT_EQ(expected, road.expected) << "the road no longer writes what it shares in sequence";
  EXPECT_EQ(test::shown_answers(parallel.run(road.read_back)), expected) << "the stored records differ";
}

INSTANTIATE_TEST_SUITE_P(Roads, ParallelRoads, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace engine_dbs_parallel_roads_test
