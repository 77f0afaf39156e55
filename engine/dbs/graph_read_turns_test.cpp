// The graph reads at the counts where they turn, shrunk so that small graphs turn them often: a
// read-only transaction's page of a record's edges (its edges and its records' bytes), the level
// walk's records read in one call and its sources taken in one part. Seeded graphs whose records
// have 0, 1, a turn less one, a turn, a turn more and several turns of edges, on levels of as many
// records, with edges whose record is gone, targets never stored, records and edges large beside a page
// and records whose future fails; every answer and failure is compared with the nested road (one
// SELECT per record), with the same statement in a transaction beside a write, and with the graph
// the test wrote. The suite runs again at 1 MiB.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/dbs/graph_read_sizes.h"
#include "engine/dbs/graph_steps.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/temp_dir.h"

namespace engine_dbs_graph_read_turns_test {

namespace dbs = tolvane::dbs;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

// Each turn apart from the others, so that a count drawn lands on either side of every one.
constexpr dbs::GraphReadSizes kSmall{
    .edges_per_page = 4,
    .edge_page_bytes = 1024,
    .records_per_call = 5,
    .sources_per_part = 3,
};
// 0, 1, each turn less one, the turn, one more, and several turns.
constexpr int kCounts[] = {0, 1, 2, 3, 4, 5, 6, 11, 17};

struct Edge {
  std::string id;  // the edge record, e:7
  std::string to;  // the record it leads to
};

// The graph as the test wrote it: out-edges in key order, the records stored, and those whose
// reading fails.
struct Graph {
  std::map<std::string, std::vector<Edge>> out;  // by source, edges in id order
  std::set<std::string> stored;
  std::set<std::string> failing;

  // The records the steps reach from `from`, one list per step, as the nested road gives them;
  // false where a failing record is met.
  bool reach(const std::string& from, const std::vector<std::string>& ids_of_steps, std::vector<std::string>& last) const {
    std::vector<std::string> level{from};
    for (std::size_t s = 0; s < ids_of_steps.size(); s += 2) {
      std::vector<std::string> edges;
      for (const std::string& source : level) {
        auto it = out.find(source);
        if (it == out.end()) continue;
        for (const Edge& e : it->second) {
          if (e.id.rfind(ids_of_steps[s] + ":", 0) != 0 || !stored.contains(e.id)) continue;
          if (failing.contains(e.id)) return false;
          edges.push_back(e.id);
        }
      }
      std::vector<std::string> next;
      for (const std::string& edge : edges) {
        for (const Edge& e : out.at(edge)) {
          if (e.to.rfind(ids_of_steps[s + 1] + ":", 0) != 0 || !stored.contains(e.to)) continue;
          if (failing.contains(e.to)) return false;
          next.push_back(e.to);
        }
      }
      level = std::move(next);
    }
    last = std::move(level);
    return true;
  }
};

std::string listed(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i == 0 ? "" : ", ") + ids[i];
  return out + "]";
}

struct Outcome {
  std::string answers;
  std::uint64_t walks = 0;
};

Outcome run(test::QueryStore& store, const std::string& text) {
  const std::uint64_t before = dbs::graph_walks_taken();
  std::string answers = test::shown_answers(store.run(text));
  return {std::move(answers), dbs::graph_walks_taken() - before};
}

// The statement's own answer inside a transaction that writes first (BEGIN and COMMIT answer
// nothing).
std::string in_block(test::QueryStore& store, const std::string& text) {
  auto all = store.run("BEGIN; CREATE w RETURN NONE; " + text + "; COMMIT;");
  std::vector<tolvane::Result<sql::Value>> own;
  if (!all.empty()) own.push_back(std::move(all.back()));
  return test::shown_answers(own);
}

TEST(GraphReadTurns, PropertyReadsAgreeWithTheNestedRoadAtEveryTurnAtOneMebibyte) {
  const dbs::GraphReadSizesForTests small(kSmall);
  std::uint64_t walks = 0;
  int failures = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    std::mt19937_64 rng(seed);
    const auto count = [&] { return kCounts[rng() % std::size(kCounts)]; };
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    Graph graph;
    const bool with_failure = seed % 4 == 0;
    std::string fill = "CREATE a:1 RETURN NONE;";
    graph.stored.insert("a:1");
    // Level one: a:1 to b over e. b:1..n are stored; higher ones only related.
    const int level_one = count();
    const int bs = std::max(1, level_one);
    int edge_id = 0;
    for (int i = 0; i < bs + 2; ++i) {
      const std::string b = fmt::format("b:{}", i + 1);
      if (i < bs && rng() % 8 != 0) {
        const bool big = rng() % 4 == 0;
        fill += fmt::format("CREATE {} SET n = {}{} RETURN NONE;", b, i, big ? ", big = string::repeat('x', 1500)" : "");
        graph.stored.insert(b);
      }
    }
    const auto relate = [&](const std::string& from, const char* table, const std::string& to) {
      const std::string e = fmt::format("{}:{}", table, ++edge_id);
      fill += fmt::format("RELATE {}->{}->{} SET w = {}{} RETURN NONE;", from, e, to, rng() % 5,
                          rng() % 3 == 0 ? ", big = string::repeat('y', 700)" : "");
      graph.out[from].push_back({e, to});
      graph.out[e].push_back({e, to});
      graph.stored.insert(e);
    };
    for (int i = 0; i < level_one; ++i) relate("a:1", "e", fmt::format("b:{}", 1 + rng() % (bs + 2)));
    // Level two: each b to c over f, as many edges as drawn, c:1..8 stored but c:9.
    for (int c = 1; c <= 8; ++c) {
      fill += fmt::format("CREATE c:{} SET n = {} RETURN NONE;", c, c);
      graph.stored.insert(fmt::format("c:{}", c));
    }
    for (int i = 0; i < bs + 2; ++i) {
      const int n = count();
      for (int j = 0; j < n; ++j) relate(fmt::format("b:{}", i + 1), "f", fmt::format("c:{}", 1 + rng() % 9));
    }
    if (with_failure) {
      const std::string b = fmt::format("b:{}", 1 + rng() % bs);
      fill += fmt::format("{} {} SET n = <future> {{ THROW 'stop here' }} RETURN NONE;",
                          graph.stored.contains(b) ? "UPDATE" : "CREATE", b);
      graph.stored.insert(b);
      graph.failing.insert(b);
    }
    test::must_answer(store, fill);
    {
      // Edges whose record is gone while their keys stay.
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (int i = 0; i < edge_id / 6; ++i) {
        const std::int64_t gone = 1 + static_cast<std::int64_t>(rng() % std::max(1, edge_id));
        for (const char* tb : {"e", "f"}) {
          const std::string id = fmt::format("{}:{}", tb, gone);
          if (!graph.stored.erase(id)) continue;
          const auto key = tolvane::key::thing_key_new("test", "test", tb, sql::Id(gone)).encode().value();
          ASSERT_TRUE(tx.del(key).has_value());
        }
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    // The walk's statements, with the ids the test's graph gives them.
    struct Walked {
      std::string text;
      std::vector<std::string> steps;
    };
    const Walked walked[] = {
        {"SELECT VALUE ->e->b FROM a:1", {"e", "b"}},
        {"SELECT VALUE ->e->b->f->c FROM a:1", {"e", "b", "f", "c"}},
    };
    for (const Walked& w : walked) {
      std::vector<std::string> last;
      const bool answers = graph.reach("a:1", w.steps, last);
      Outcome nested;
      {
        const dbs::NestedSelectForEveryStep reference;
        nested = run(store, w.text);
      }
      const Outcome got = run(store, w.text);
      walks += got.walks;
      EXPECT_EQ(got.answers, nested.answers) << "seed " << seed << ": " << w.text;
      EXPECT_EQ(in_block(store, w.text), nested.answers) << "seed " << seed << ": " << w.text;
      if (answers) {
        EXPECT_EQ(got.answers, "[" + listed(last) + "]\n") << "seed " << seed << ": " << w.text;
        EXPECT_EQ(got.walks, 1u) << "seed " << seed << ": " << w.text;
      } else {
        ++failures;
        EXPECT_NE(got.answers.find("stop here"), std::string::npos) << "seed " << seed << ": " << got.answers;
      }
    }
    // The pages of one record's edges, and the walk from the far end back.
    const std::string paged[] = {
        "SELECT id, w FROM a:1->e",
        "SELECT id, string::len(big) AS big FROM a:1->e",
        "SELECT VALUE out FROM a:1->e",
        "SELECT * FROM b:1->f",
        "SELECT count() FROM a:1->e GROUP ALL",
        "SELECT VALUE n FROM a:1->e->b",
        "SELECT VALUE <-f<-b FROM c:1, c:2, c:9",
    };
    for (const std::string& q : paged) {
      const Outcome got = run(store, q);
      EXPECT_EQ(got.answers, in_block(store, q)) << "seed " << seed << ": " << q;
      const dbs::NestedSelectForEveryStep reference;
      EXPECT_EQ(got.answers, run(store, q).answers) << "seed " << seed << ": " << q;
    }
    // The edge records a:1 reaches, as the test wrote them.
    std::vector<std::string> edges;
    for (const Edge& e : graph.out["a:1"]) {
      if (graph.stored.contains(e.id)) edges.push_back(e.id);
    }
    EXPECT_EQ(run(store, "SELECT VALUE id FROM a:1->e").answers, listed(edges) + "\n") << "seed " << seed;
  }
  EXPECT_GT(walks, 0u);
  EXPECT_GT(failures, 0);
}

}  // namespace engine_dbs_graph_read_turns_test
