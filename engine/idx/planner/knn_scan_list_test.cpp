// The candidate list of compared nearest-neighbour conditions, and index searches against the
// comparison of every record on random data.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/idx/planner/knn_scan_list.h"
#include "engine/sql/text/debug.h"
#include "engine/util/log.h"
#include "testing/statement_fixture.h"

namespace tolvane::idx {
namespace engine_idx_planner_knn_scan_list_test {

sql::Thing rec(std::int64_t n) { return sql::Thing{"pt", sql::Id(n)}; }

TEST(KnnScanList, KeepsExactlyTheKNearestTiesBySmallerId) {
  const struct {
    std::string name;
    std::uint64_t k;
    std::vector<std::pair<std::int64_t, std::int64_t>> offers;  // distance, record
    std::vector<std::int64_t> want;
  } cases[] = {
      {"k 0", 0, {{1, 1}}, {}},
      {"nothing offered", 3, {}, {}},
      {"fewer than k", 3, {{4, 1}, {2, 2}}, {1, 2}},
      {"farther group dropped", 2, {{5, 1}, {1, 2}, {3, 3}}, {2, 3}},
      {"ties at the k-th distance", 2, {{5, 3}, {5, 2}, {5, 1}}, {1, 2}},
      {"group too big to drop", 2, {{2, 3}, {2, 2}, {1, 1}}, {1, 2}},
      {"tie after a nearer one", 3, {{1, 9}, {4, 8}, {4, 5}, {4, 7}, {6, 1}}, {9, 5, 7}},
      {"farther than a full list", 2, {{1, 1}, {1, 2}, {2, 3}}, {1, 2}},
      {"record offered twice", 2, {{1, 1}, {3, 2}, {2, 1}, {4, 3}}, {1, 2}},
  };
  for (const auto& c : cases) {
    KnnScanList list(c.k);
    for (const auto& [d, r] : c.offers) list.offer(sql::Number(d), rec(r));
    KnnThingSet want;
    for (const auto r : c.want) want.insert(rec(r));
    EXPECT_EQ(list.nearest_set(), want) << c.name;
    EXPECT_EQ(list.nearest_set(), want) << c.name << " (read twice)";
  }
}

// The final set is told at debug level under the planner's nearest-neighbour target, nearest
// first, each record id in its debug form.
TEST(KnnScanList, TheNearestSetIsToldWithItsIds) {
  const struct {
    std::uint64_t k;
    std::string message;
  } cases[] = {
      {0, "sorted_docs: []"},
      {2, "sorted_docs: [" + sql::debug(rec(7)) + ", " + sql::debug(rec(3)) + "]"},
  };
  for (const auto& c : cases) {
    KnnScanList list(c.k);
    for (const auto& [d, r] : {std::pair{3, 5}, std::pair{1, 7}, std::pair{2, 3}}) list.offer(sql::Number(d), rec(r));
    std::vector<log::Event> events;
    {
      log::CapturingSink sink(log::Level::Debug);
      list.nearest_set();
      events = sink.events();
    }
    ASSERT_EQ(events.size(), 1u) << c.k;
    EXPECT_EQ(events[0].level, log::Level::Debug);
    EXPECT_EQ(events[0].target, "rererare_core::idx::planner::knn");
    EXPECT_EQ(events[0].message, c.message);
  }
}

class KnnSearch : public test::StatementTest {};

// The same conditions through the index and through the comparison of every record, on random
// vectors and queries, at several capacities and distances.
TEST_F(KnnSearch, IndexEqualsComparisonOnRandomData) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  const struct {
    std::string table;
    std::string dist;
    int capacity;
  } indexes[] = {{"pa", "EUCLIDEAN", 2}, {"pb", "EUCLIDEAN", 5}, {"pc", "MANHATTAN", 3}};
  for (const auto& ix : indexes) {
    ASSERT_EQ(answer("DEFINE INDEX ix ON " + ix.table + " FIELDS v MTREE DIMENSION 3 DIST " + ix.dist + " CAPACITY " +
                     std::to_string(ix.capacity)),
              "NONE");
    for (int i = 0; i < 120; ++i) {
      const std::string v = fmt::format("[{}, {}, {}]", coord(rng), coord(rng), coord(rng));
      ASSERT_NE(answer(fmt::format("CREATE {}:{} SET v = {}", ix.table, i, v)).find("id"), std::string::npos);
    }
    // Some records move and some leave, so the search also meets repaired trees.
    for (int i = 0; i < 120; i += 7) {
      ASSERT_NE(answer(fmt::format("UPDATE {}:{} SET v = [{}, {}, {}]", ix.table, i, coord(rng), coord(rng), coord(rng)))
                    .find("id"),
                std::string::npos);
    }
    for (int i = 3; i < 120; i += 11) answer(fmt::format("DELETE {}:{}", ix.table, i));
    for (int q = 0; q < 12; ++q) {
      const int k = static_cast<int>(rng() % 15);
      const std::string cond =
          fmt::format("v <|{},{}|> [{}, {}, {}]", k, ix.dist, coord(rng), coord(rng), coord(rng));
      const std::string through_index = answer("SELECT VALUE id FROM " + ix.table + " WHERE " + cond + " ORDER BY id");
      const std::string compared =
          answer("SELECT VALUE id FROM " + ix.table + " WITH NOINDEX WHERE " + cond + " ORDER BY id");
      EXPECT_EQ(through_index, compared) << cond;
      EXPECT_EQ(through_index == "[]", k == 0) << cond;
      EXPECT_NE(answer("SELECT VALUE id FROM " + ix.table + " WHERE " + cond + " EXPLAIN").find("ix"),
                std::string::npos);
    }
  }
}

// A session whose permissions keep it from the index ranks a condition naming no distance by the
// index's distance too, as a session reading the tree does; one naming a distance by that one.
TEST_F(KnnSearch, ASessionKeptFromTheIndexRanksByItsDistance) {
  ASSERT_EQ(answer("DEFINE TABLE ks PERMISSIONS FULL; DEFINE FIELD v ON ks PERMISSIONS FOR select WHERE true, "
                   "FOR create, update, delete FULL; DEFINE INDEX ks_v ON ks FIELDS v MTREE DIMENSION 2 DIST COSINE; "
                   "CREATE ks:1 SET v = [9, 0]; CREATE ks:2 SET v = [2, 1]; CREATE ks:3 SET v = [0, 1]; "
                   "CREATE ks:4 SET v = [4, 0]; RETURN NONE"),
            "NONE");
  dbs::Options guest = std::move(dbs::Options(opt_)).with_auth(std::make_shared<const iam::Auth>());
  guest.set_auth_enabled(true);
  const auto ids = [&](const dbs::Options& opt, const std::string& query) {
    auto r = run_with(query, opt);
    return r ? sql::display(*r) : r.error().to_string();
  };
  // The guest's plan is a table scan: the index is not its to read.
  EXPECT_EQ(ids(guest, "SELECT VALUE id FROM ks WHERE v <|2|> [3, 0] EXPLAIN").find("ks_v"), std::string::npos);
  EXPECT_NE(ids(opt_, "SELECT VALUE id FROM ks WHERE v <|2|> [3, 0] EXPLAIN").find("ks_v"), std::string::npos);
  for (const dbs::Options* opt : {&opt_, &guest}) {
    EXPECT_EQ(ids(*opt, "SELECT VALUE id FROM ks WHERE v <|2|> [3, 0] ORDER BY id"), "[ks:1, ks:4]");
    EXPECT_EQ(ids(*opt, "SELECT VALUE id FROM ks WHERE v <|2,EUCLIDEAN|> [3, 0] ORDER BY id"), "[ks:2, ks:4]");
  }
}

}  // namespace engine_idx_planner_knn_scan_list_test
}  // namespace tolvane::idx
