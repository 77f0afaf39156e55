// The records over a record's graph edges, read a page at a time in a read-only transaction,
// answer what the same statement answers in a writable one, which reads each record at its turn:
// random graphs over a few tables, edges whose record is gone, records large beside a page, and
// the steps that follow.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"

namespace engine_dbs_edge_pages_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace test = tolvane::test;

TEST(EdgePages, PropertyReadOnlyPagesAnswerAsRecordsReadAtTheirTurn) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    std::mt19937_64 rng(seed);
    test::QueryStore store;
    std::string fill = "CREATE a:1, a:2 RETURN NONE;";
    const char* tables[] = {"e", "f"};
    for (int i = 0; i < 160; ++i) {
      const std::string from = rng() % 5 == 0 ? "a:2" : "a:1";
      const std::string edge = fmt::format("{}:{}", tables[rng() % 2], i);
      const std::string to = fmt::format("b:{}", rng() % 40);
      fill += fmt::format("RELATE {}->{}->{} SET w = {}{} RETURN NONE;", from, edge, to, rng() % 7,
                          rng() % 30 == 0 ? ", big = string::repeat('x', 300000)" : "");
      if (rng() % 3 == 0) fill += fmt::format("UPDATE {} SET n = {} RETURN NONE;", to, rng() % 9);
    }
    // Edges whose record is gone, and their graph keys left behind by a removal of the record alone.
    for (int i = 0; i < 10; ++i) fill += fmt::format("DELETE e:{} RETURN NONE;", rng() % 160);
    for (const auto& r : store.run(fill)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
    const std::vector<std::string> queries = {
        "SELECT ->e FROM a:1",
        "SELECT ->e->b FROM a:1, a:2",
        "SELECT ->(e, f)->b.n FROM a:1",
        "SELECT VALUE ->?->b->? FROM a:1",
        "SELECT * FROM a:1->e",
        "SELECT w FROM a:1->f WHERE w > 2",
        "SELECT count() FROM a:1->(e, f) GROUP ALL",
        "SELECT VALUE id FROM a:1<-e",
        "SELECT array::len(->e.big) FROM a:1",
    };
    for (const std::string& q : queries) {
      const std::string paged = test::shown_answers(store.run(q));
      const std::vector<Result<Value>> in_block = store.run("BEGIN; " + q + "; COMMIT;");
      EXPECT_EQ(paged, test::shown_answers(in_block)) << "seed " << seed << ": " << q;
    }
  }
}

}  // namespace engine_dbs_edge_pages_test
