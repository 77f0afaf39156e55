// An edge's own id, written with computed parts, on every road a RELATE runs on: the edge is stored
// under the id it shows, found by that id and from both its ends, and an UPDATE by that id reaches it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/text/display.h"
#include "testing/query_store.h"

namespace tolvane::test {
namespace engine_eval_statements_relate_edge_ids_test {

std::string shown(const Result<sql::Value>& r) { return r ? sql::display(*r) : "error: " + r.error().to_string(); }

std::string replaced(std::string text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

TEST(RelateEdgeIds, ComputedPartsAreStoredComputedOnEveryRoad) {
  struct IdForm {
    const char* written;  // between the arrows
    const char* stored;   // the id it stands for, as shown
  };
  const std::vector<IdForm> forms = {
      {"follows:[$a, $b]", "follows:[person:a, person:b]"},
      {"follows:[1 + 1, 'x']", "follows:[2, 'x']"},
      {"follows:{ from: $a, n: 2 * 3 }", "follows:{ from: person:a, n: 6 }"},
      {"follows:[string::len('abc'), math::max([1, 5])]", "follows:[3, 5]"},
      {"follows:[[$a], { k: $n, q: (RETURN $n + 1) }]", "follows:[[person:a], { k: 7, q: 8 }]"},
  };
  // Each road relates person:a to person:b through the edge EDGE (a road of many pairs meets the
  // same edge again, which keeps the ends it was stored with).
  const std::vector<std::pair<const char*, const char*>> roads = {
      {"one edge", "RELATE $a -> EDGE -> $b;"},
      {"many", "RELATE [$a] -> EDGE -> [$b, $c];"},
      {"many from", "RELATE [$a, $c] -> EDGE -> $b;"},
      {"block", "RETURN { LET $x = 1; RELATE $a -> EDGE -> $b; };"},
      {"transaction", "BEGIN; RELATE $a -> EDGE -> $b; COMMIT;"},
      {"loop", "FOR $i IN [1] { RELATE $a -> EDGE -> $b; };"},
      {"sub-query", "RETURN (RELATE $a -> EDGE -> $b);"},
      {"sub-query with ends", "RETURN (RELATE (SELECT VALUE id FROM person:a) -> EDGE -> (RETURN $b));"},
  };
  for (const IdForm& form : forms) {
    for (const auto& [road, text] : roads) {
      const std::string where = std::string(road) + ": " + form.written;
      QueryStore store;
      const std::string id = form.stored;
      const std::string run = "CREATE person:a, person:b, person:c; LET $a = person:a; LET $b = person:b; "
                              "LET $c = person:c; LET $n = 7; " +
                              replaced(text, "EDGE", form.written);
      for (const auto& r : store.run(run)) ASSERT_TRUE(r.has_value()) << where << ": " << r.error().to_string();

      EXPECT_EQ(shown(store.last("SELECT VALUE id FROM follows")), "[" + id + "]") << where;
      EXPECT_EQ(shown(store.last("SELECT VALUE [in, out] FROM " + id)), "[[person:a, person:b]]") << where;
      EXPECT_EQ(shown(store.last("SELECT VALUE ->follows FROM ONLY person:a")), "[" + id + "]") << where;
      EXPECT_EQ(shown(store.last("SELECT VALUE ->follows->person FROM ONLY person:a")), "[person:b]") << where;
      EXPECT_EQ(shown(store.last("SELECT VALUE <-follows<-person FROM ONLY person:b")), "[person:a]") << where;
      EXPECT_EQ(shown(store.last("UPDATE " + id + " SET seen = true RETURN VALUE seen")), "[true]") << where;
      EXPECT_EQ(shown(store.last("SELECT VALUE [id, seen] FROM follows")), "[[" + id + ", true]]") << where;
    }
  }
}

// A part whose computing fails ends the statement before any edge is written.
TEST(RelateEdgeIds, APartThatFailsFailsTheStatementAndWritesNoEdge) {
  QueryStore store;
  EXPECT_EQ(shown(store.last("CREATE person:a, person:b; RELATE person:a -> follows:[1, { THROW 'no id' }] -> person:b")),
            "error: An error occurred: no id");
  EXPECT_EQ(shown(store.last("SELECT * FROM follows")), "[]");
  EXPECT_EQ(shown(store.last("SELECT VALUE ->follows FROM ONLY person:a")), "[]");
}

}  // namespace engine_eval_statements_relate_edge_ids_test
}  // namespace tolvane::test
