// The JSON form of definitions held in statements: the kind's name, then every field of the
// record by name in stored order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/json/value_json.h"

namespace tolvane::sql {
namespace engine_sql_json_definitions_json_test {

// Compares as dumped text, so key order counts as well as values. A missing "Define" key would be
// inserted as null by operator[] and dump as "null", failing the caller's comparison. EXPECT_TRUE
// is used because ASSERT_TRUE cannot return from a non-void function; the empty-string fallback
// avoids dereferencing an empty optional.
std::string json_of(const DefineStatement& d) {
  auto j = to_json(Statement(d));
  EXPECT_TRUE(j.has_value());
  return j ? (*j)["Define"].dump() : std::string();
}

TEST(DefinitionJson, Forms) {
  DefineTableStatement tb;
  tb.name = Ident{"person"};
  // Only select and update are set; create and delete keep their defaults, which the expected text
  // pins as "None".
  tb.permissions.select = Permission::Full{};
  tb.permissions.update = Permission::Specific{Value(true)};
  MTreeParams mt;
  mt.dimension = 3;
  // Differs from the default "Euclidean" still expected under "_distance", so mixing up the two
  // keys would show.
  mt.distance = Distance(Distance::Manhattan{});
  struct Case {
    std::string name;
    DefineStatement statement;
    std::string json;
  };
  // An unset optional must appear as an explicit null, not a dropped key.
  const std::vector<Case> cases = {
      {"namespace", DefineStatement(DefineNamespaceStatement{std::nullopt, Ident{"test"}, std::nullopt}),
       R"({"Namespace":{"id":null,"name":"test","comment":null}})"},
      {"database", DefineStatement(DefineDatabaseStatement{3u, Ident{"app"}, Strand{"x"}, ChangeFeed{Duration{3600, 0}}}),
       R"({"Database":{"id":3,"name":"app","comment":"x","changefeed":{"expiry":{"secs":3600,"nanos":0}}}})"},
      {"table", DefineStatement(tb),
       R"({"Table":{"id":null,"name":"person","drop":false,"full":false,"view":null,)"
       R"("permissions":{"select":"Full","create":"None","update":{"Specific":{"Bool":true}},"delete":"None"},)"
       R"("changefeed":null,"comment":null}})"},
      {"vector index",
       DefineStatement(DefineIndexStatement{Ident{"i"}, Ident{"t"}, {}, Index(mt), std::nullopt}),
       R"({"Index":{"name":"i","what":"t","cols":[],"index":{"MTree":{"dimension":3,"_distance":"Euclidean","distance":"Manhattan",)"
       R"("vector_type":"F64","capacity":0,"doc_ids_order":0,"doc_ids_cache":0,"mtree_cache":0}},"comment":null}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_of(c.statement), c.json) << c.name;
}

TEST(DefinitionJson, AnalyzeStatement) {
  auto j = to_json(Statement(AnalyzeStatement(AnalyzeStatement::Idx{Ident{"tb"}, Ident{"ix"}})));
  // Stops the test here, before the next line dereferences an empty optional.
  ASSERT_TRUE(j.has_value());
  // Unlike the definitions, Idx becomes a positional array, table before index, with no field
  // names.
  EXPECT_EQ((*j)["Analyze"].dump(), R"({"Idx":["tb","ix"]})");
}

}  // namespace engine_sql_json_definitions_json_test
}  // namespace tolvane::sql
