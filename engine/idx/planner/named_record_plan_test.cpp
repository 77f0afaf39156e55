// The plan of `id = X` made without the condition tree: where it is made (counted in plans, not in
// time) and where the tree plans instead, and a seeded comparison of its answers with the tree's
// road and the scan (dbs::ScanForNamedRecord) and with the pipeline for every record, for ids of
// every kind, other tables, NONE, an X that fails, a record user, outer statements holding
// executors of their own over the same table (a full-text match, an index, a nearest-neighbour
// scan), nested subqueries and EXPLAIN.
#include "engine/idx/planner/named_record_plan.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbs/id_read.h"
#include "engine/dbs/unread_records.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"
#include "testing/temp_dir.h"

namespace engine_idx_planner_named_record_plan_test {

namespace dbs = tolvane::dbs;
namespace idx = tolvane::idx;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

struct Outcome {
  std::string answers;
  std::uint64_t planned = 0;  // plans made without the tree
};

Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const std::uint64_t before = idx::plans_without_tree();
  std::string answers = test::shown_answers(as_user ? store.run_as(text, test::web_record_user()) : store.run(text));
  return {std::move(answers), idx::plans_without_tree() - before};
}

// The tree's plan and the scan of the table.
Outcome run_scanning(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::ScanForNamedRecord scan;
  return run(store, text, as_user);
}

Outcome run_in_pipeline(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::PipelineForEveryRecord reference;
  return run(store, text, as_user);
}

void must(test::QueryStore& store, const std::string& text) {
  for (const auto& r : store.run(text)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

// u: records of number, text, array and object ids with words, a vector and a link to p, indexed over its
// words (SEARCH, match reference 1 in the queries) and over n, and over `id` itself where
// `id_index`; a record user sees the u records whose n is not 3. p: the same without any index.
// w: a table of its own. s: the outer records, each linking a record of u, p or w, or none.
// $hidden: a stored parameter naming u:2 that a record user may not read; bad:1 a damaged record,
// whose fields fail to read.
void fill(test::QueryStore& store, const std::shared_ptr<tolvane::kvs::rocksdb::Db>& db, std::int64_t n, bool id_index,
          test::StoredRng& rng) {
  must(store,
       "DEFINE ANALYZER words TOKENIZERS blank FILTERS lowercase;"
       "DEFINE TABLE u SCHEMALESS PERMISSIONS FOR select WHERE n != 3;"
       "DEFINE INDEX u_name ON u FIELDS name SEARCH ANALYZER words BM25 HIGHLIGHTS;"
       "DEFINE INDEX u_n ON u FIELDS n;"
       "DEFINE TABLE p SCHEMALESS PERMISSIONS FULL; DEFINE TABLE w SCHEMALESS PERMISSIONS FULL;"
       "DEFINE TABLE s SCHEMALESS PERMISSIONS FULL;"
       "DEFINE PARAM $hidden VALUE u:2 PERMISSIONS NONE;");
  if (id_index) must(store, "DEFINE INDEX u_id ON u FIELDS id;");
  static const std::vector<std::string> words = {"alpha", "beta", "gamma alpha", "delta", "alpha beta"};
  std::string fill;
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::string& word = words[rng() % words.size()];
    const auto a = static_cast<std::int64_t>(rng() % 5);
    const auto b = static_cast<std::int64_t>(rng() % 5);
    fill += fmt::format("CREATE u:{0} SET n = {1}, name = '{2} {0}', vec = [{3}, {4}], link = p:{5} RETURN NONE;", i, i % 4,
                        word, a, b, 1 + rng() % static_cast<std::uint64_t>(n + 1));
    fill += fmt::format("CREATE p:{0} SET n = {1}, name = '{2} {0}', vec = [{4}, {3}], link = u:{5} RETURN NONE;", i, i % 4,
                        word, a, b, 1 + rng() % static_cast<std::uint64_t>(n + 1));
  }
  fill +=
      "CREATE u:⟨x⟩, u:['k', 2], u:{ a: 1 } SET n = 2, name = 'alpha odd', vec = [1, 1], link = p:1 RETURN NONE;"
      "CREATE p:⟨x⟩ SET n = 1, name = 'beta odd', vec = [2, 2], link = u:⟨x⟩ RETURN NONE;"
      "CREATE w:1, w:⟨x⟩ SET n = 1, name = 'alpha w' RETURN NONE;";
  must(store, fill);
  static const std::vector<std::string> links = {"u:1", "u:2",  "u:3",   "u:⟨x⟩", "u:['k', 2]", "u:{ a: 1 }", "p:1",
                                                 "p:2", "p:⟨x⟩", "w:1", "NONE",  "'p:1'",      "u:99",       "bad:1"};
  std::string outer;
  for (int i = 1; i <= 6; ++i) outer += fmt::format("CREATE s:{} SET link = {} RETURN NONE;", i, links[rng() % links.size()]);
  must(store, outer);
  auto tx = tolvane::kvs::Transaction::begin(db, true).value();
  const auto key = tolvane::key::thing_key_new("test", "test", "bad", sql::Id(std::int64_t{1})).encode().value();
  ASSERT_TRUE(tx.set(key, std::vector<std::uint8_t>{1, 9, 7, 0xFF}).has_value());
  ASSERT_TRUE(tx.commit().has_value());
}

struct Store {
  test::TempDir dir;
  std::shared_ptr<tolvane::kvs::rocksdb::Db> db =
      std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
  test::QueryStore store{db};
};

TEST(NamedRecordPlan, PlannedWithoutTheTreeWhereNoIndexServesTheCondition) {
  for (const bool id_index : {false, true}) {
    Store at;
    test::StoredRng rng(1);
    fill(at.store, at.db, 5, id_index, rng);
    must(at.store, "DELETE s; CREATE s:1 SET link = p:1; CREATE s:2 SET link = u:2; CREATE s:3 SET link = NONE;"
                   "CREATE s:4 SET link = u:{ a: 1 };");
    struct Case {
      const char* text;
      std::uint64_t planned;  // over u, where no index over `id` is defined
      std::uint64_t planned_with_id_index;
    };
    const Case cases[] = {
        {"SELECT * FROM p WHERE id = p:2", 1, 1},
        {"SELECT * FROM u WHERE id = u:2", 1, 0},  // the indexes over name and n do not serve `id`
        {"SELECT * FROM u WHERE u:2 = id", 1, 0},
        {"SELECT * FROM u WHERE id = p:2", 1, 0},
        {"SELECT * FROM u, p WHERE id = p:2", 2, 1},
        {"SELECT * FROM p WHERE id = p:2 EXPLAIN", 1, 1},
        // X of a number or text id for two of the four outer records.
        {"SELECT (SELECT VALUE name FROM p WHERE id = $parent.link) AS r FROM s", 2, 2},
        {"LET $x = { to: p:1 }; SELECT * FROM p WHERE id = $x.to", 1, 1},
        {"SELECT * FROM p WHERE id = 'p:1'", 1, 1},  // a text of a record id's form is one
        // The tree plans: X no record id of a number or text id, or failing; a WITH; another condition.
        {"SELECT * FROM p WHERE id = p:['k', 2]", 0, 0},
        {"SELECT * FROM u WHERE id = u:{ a: 1 }", 0, 0},
        {"SELECT * FROM p WHERE id = NONE", 0, 0},
        {"LET $x = { to: bad:1 }; SELECT * FROM p WHERE id = $x.to.link", 0, 0},
        {"SELECT * FROM p WITH NOINDEX WHERE id = p:2", 0, 0},
        {"SELECT * FROM p WHERE id = p:2 AND n > 0", 0, 0},
        {"SELECT * FROM p WHERE id = $this.link", 0, 0},
    };
    for (const Case& c : cases) {
      const Outcome got = run(at.store, c.text);
      EXPECT_EQ(got.planned, id_index ? c.planned_with_id_index : c.planned) << c.text;
      const Outcome reference = run_scanning(at.store, c.text);
      EXPECT_EQ(reference.planned, 0u) << c.text;
      EXPECT_EQ(got.answers, reference.answers) << c.text;
    }
    // Outer statements holding executors of their own over the same table: the subquery answers by
    // its own plan's executor and pass, never by theirs.
    const char* const beside_outer[] = {
        "SELECT id, (SELECT search::score(1) AS s FROM u WHERE id = $parent.id) AS r FROM u WHERE name @1@ 'alpha'",
        "SELECT id, (SELECT search::highlight('<', '>', 1) AS h FROM u WHERE id = $parent.id) AS r FROM u "
        "WHERE name @1@ 'alpha'",
        "SELECT id, (SELECT name @1@ 'alpha' AS m FROM u WHERE id = $parent.id) AS r FROM u WHERE name @1@ 'alpha'",
        "SELECT id, (SELECT vec <|2|> [0, 0] AS k FROM p WHERE id = $parent.id) AS r FROM p WHERE vec <|2|> [0, 0]",
        "SELECT id, (SELECT vec <|1|> [1, 1] AS k FROM u WHERE id = $parent.id) AS r FROM u WHERE vec <|1|> [1, 1]",
        "SELECT id, (SELECT * FROM u WHERE id = $parent.id) AS r FROM u WHERE n = 2",
    };
    for (const char* q : beside_outer) {
      for (const bool as_user : {false, true}) {
        const Outcome got = run(at.store, q, as_user);
        EXPECT_EQ(got.planned > 0, !id_index || std::string_view(q).find("FROM p") != std::string_view::npos) << q;
        EXPECT_EQ(got.answers, run_scanning(at.store, q, as_user).answers) << q;
      }
    }
    // A parameter the record user may not read fails as the tree's computing of it fails.
    const Outcome user = run(at.store, "SELECT * FROM p WHERE id = $hidden", true);
    EXPECT_EQ(user.planned, 0u);
    EXPECT_NE(user.answers.find("error: "), std::string::npos) << user.answers;
    EXPECT_EQ(user.answers, run_scanning(at.store, "SELECT * FROM p WHERE id = $hidden", true).answers);
  }
}

// Statements of random outer and inner parts, each inner part a SELECT whose condition is `id = X`
// alone over u (indexed, though not over `id` but in some seeds), p (no index) or w, its
// projection reading what a table's executor answers (a score, a highlight, a match, a
// nearest-neighbour test, a nested EXPLAIN, a nested subquery), under outer statements holding
// executors of their own over u and p. Every answer and failure is the tree's road and the scan's,
// and the pipeline's for every record, as root and as a record user.
TEST(NamedRecordPlan, PropertyAgreesWithTheTreeAndTheScan) {
  const std::vector<std::string> xs = {"$parent.link", "$parent.id", "$parent.link", "$x",         "$x.to",
                                       "$x.to.link",   "$hidden",    "u:1",          "u:⟨x⟩",      "u:['k', 2]",
                                       "u:{ a: 1 }",   "p:2",        "p:⟨x⟩",        "w:1",        "NONE",
                                       "'u:1'",        "u:99"};
  const std::vector<std::string> lets = {"u:1", "{ to: u:2 }", "{ to: p:1 }", "{ to: bad:1 }", "{ to: p:⟨x⟩ }", "NONE"};
  const std::vector<std::string> projections = {
      "*", "VALUE name", "id, n", "search::score(1) AS s", "search::highlight('<', '>', 1) AS h",
      "name @1@ 'alpha' AS m", "vec <|2|> [0, 0] AS k", "(SELECT * FROM w EXPLAIN) AS e", "count() AS c"};
  const std::vector<std::string> tails = {"", "", " LIMIT 1", " START 1", " EXPLAIN", " GROUP ALL"};
  const std::vector<std::string> outers = {
      "SELECT {} AS r FROM s",
      "SELECT id, {} AS r FROM u WHERE name @1@ 'alpha'",
      "SELECT id, {} AS r FROM u WHERE n = 2",
      "SELECT id, {} AS r FROM p WHERE vec <|2|> [0, 0]",
      "SELECT id, {} AS r FROM u WHERE vec <|1|> [1, 1]",
      "SELECT id, {} AS r FROM u, p WHERE id = $x.to",
      "RETURN {}",
  };
  std::uint64_t planned = 0;
  for (std::uint64_t seed = 1; seed <= 9; ++seed) {
    test::StoredRng rng(seed);
    const std::int64_t counts[] = {0, 1, 4, 12};
    const std::int64_t n = counts[rng() % std::size(counts)];
    const bool id_index = seed % 3 == 0;
    Store at;
    fill(at.store, at.db, n, id_index, rng);
    const auto pick = [&](const std::vector<std::string>& from) -> const std::string& { return from[rng() % from.size()]; };
    // An inner SELECT, nesting another inside at most `depth` more times.
    const auto inner = [&](auto& self, int depth) -> std::string {
      static const char* const tables[] = {"u", "p", "p", "w"};
      const std::string tb = tables[rng() % std::size(tables)];
      const std::string& x = pick(xs);
      const std::string cond = rng() % 2 == 0 ? fmt::format("id = {}", x) : fmt::format("{} = id", x);
      std::string projection = pick(projections);
      if (depth > 0 && rng() % 3 == 0) projection = fmt::format("id, ({}) AS inner", self(self, depth - 1));
      std::string tail = pick(tails);
      if (tail == " GROUP ALL" && projection != "count() AS c") tail.clear();
      if (projection == "count() AS c" && tail != " GROUP ALL") tail = " GROUP ALL";
      if (projection.starts_with("VALUE") && tail == " GROUP ALL") tail.clear();
      return fmt::format("SELECT {} FROM {} WHERE {}{}", projection, tb, cond, tail);
    };
    for (int round = 0; round < 14; ++round) {
      const std::string q = fmt::format("LET $x = {}; ", pick(lets)) +
                            fmt::vformat(pick(outers), fmt::make_format_args("(" + inner(inner, 2) + ")"));
      for (const bool as_user : {false, true}) {
        const std::string where = fmt::format("seed {}, {} records{}{}: {}", seed, n, id_index ? ", u indexed over id" : "",
                                              as_user ? ", as a record user" : "", q);
        const Outcome got = run(at.store, q, as_user);
        planned += got.planned;
        const Outcome scanned = run_scanning(at.store, q, as_user);
        const Outcome piped = run_in_pipeline(at.store, q, as_user);
        EXPECT_EQ(scanned.planned + piped.planned, 0u) << where;
        EXPECT_EQ(got.answers, scanned.answers) << where;
        EXPECT_EQ(got.answers, piped.answers) << where;
      }
    }
  }
  EXPECT_GT(planned, 100u);
}

}  // namespace engine_idx_planner_named_record_plan_test
