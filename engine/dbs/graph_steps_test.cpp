// Graph steps walked a level at a time: where the walk is taken (counted in walks, not in time),
// where a condition, a permission, a transaction that writes or a record the walk cannot vouch for
// keeps it closed, and a seeded comparison of its answers with one nested SELECT per step (random
// graphs over records of every stored kind, edges whose record is gone, record ids of every kind,
// a record user, WHERE on steps, a view and an event on the edges, the budget at 1 MiB).
#include "engine/dbs/graph_steps.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"
#include "testing/temp_dir.h"

namespace engine_dbs_graph_steps_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace dbs = tolvane::dbs;
namespace iam = tolvane::iam;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

// The answers of `text` and the walks its run took.
struct Outcome {
  std::string answers;
  std::uint64_t walks = 0;
};

Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const std::uint64_t before = dbs::graph_walks_taken();
  std::string answers = test::shown_run(store, text, as_user);
  return {std::move(answers), dbs::graph_walks_taken() - before};
}

Outcome run_nested(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::NestedSelectForEveryStep reference;
  return run(store, text, as_user);
}

// a:1 to b:1..3 over e (e:1..3), b:1 on to c:1 over e:4; a:1 to b:9 over f:1, whose b record is not
// stored; e's select permission hides records whose w is odd.
void fill(test::QueryStore& store) {
  test::must_answer(store,
       "DEFINE TABLE e SCHEMALESS PERMISSIONS FOR select WHERE w != 1 AND w != 3;"
       "CREATE a:1, b:1, b:2, b:3, c:1 RETURN NONE;"
       "RELATE a:1->e:1->b:1 SET w = 1 RETURN NONE; RELATE a:1->e:2->b:2 SET w = 2 RETURN NONE;"
       "RELATE a:1->e:3->b:3 SET w = 3 RETURN NONE; RELATE b:1->e:4->c:1 SET w = 4 RETURN NONE;"
       "RELATE a:1->f:1->b:9 RETURN NONE;");
}

TEST(GraphSteps, WalkAnswersWhereNothingNeedsTheNestedSelects) {
  test::QueryStore store;
  fill(store);
  struct Case {
    const char* text;
    const char* answer;
  };
  const Case cases[] = {
      {"SELECT ->e FROM a:1", "[{ \"->e\": [e:1, e:2, e:3] }]\n"},
      {"SELECT VALUE ->f->b FROM a:1", "[[]]\n"},  // b:9 is not stored
      {"SELECT VALUE ->e->c FROM b:1", "[[c:1]]\n"},
      {"SELECT VALUE ->e->b->e->c FROM a:1", "[[c:1]]\n"},
      {"SELECT VALUE <-e<-a FROM b:3", "[[a:1]]\n"},
      {"SELECT VALUE ->?->? FROM a:1", "[[b:1, b:2, b:3]]\n"},
      {"SELECT VALUE ->(e, f) FROM a:1", "[[e:1, e:2, e:3, f:1]]\n"},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_GT(got.walks, 0u) << c.text;
    EXPECT_EQ(run_nested(store, c.text).answers, c.answer) << c.text;
  }
}

TEST(GraphSteps, NestedSelectsAnswerWhereSomethingNeedsTheRecord) {
  test::QueryStore store;
  fill(store);
  test::must_answer(store,
       "CREATE d:1 SET n = <future> { 1 + 1 } RETURN NONE; RELATE b:3->e:5->d:1 SET w = 6 RETURN NONE;"
       "CREATE d:2 SET n = <future> { THROW 'not here' } RETURN NONE; RELATE c:1->e:6->d:2 SET w = 8 RETURN NONE;");
  // A step the walk cannot take is a nested SELECT, whose records may then walk the steps after it
  // (`nested_walks`); where nothing anywhere may walk, none does.
  struct Case {
    const char* text;
    bool as_user;
    bool nested_walks;
  };
  const Case cases[] = {
      {"SELECT VALUE ->(e WHERE w > 1)->b FROM a:1", false, true},  // a condition on a step
      {"SELECT VALUE ->e->(b WHERE n = 2) FROM a:1", false, false},
      {"SELECT VALUE ->e->b FROM a:1", true, false},                 // a record user: the select permission
      {"BEGIN; SELECT VALUE ->e->b FROM a:1; COMMIT;", false, false},  // a transaction that may write
      {"SELECT VALUE ->e->b.n FROM a:1", false, false},              // a field read after the steps
      {"SELECT VALUE ->e->b->e->d FROM a:1", false, true},           // a record holding a future
      {"SELECT VALUE ->e->d FROM b:3", false, false},
      {"SELECT VALUE ->e->b->e->c->e->d FROM a:1", false, true},     // a future that fails when read
  };
  for (const Case& c : cases) {
    const Outcome reference = run_nested(store, c.text, c.as_user);
    const Outcome got = run(store, c.text, c.as_user);
    if (!c.nested_walks) {
      EXPECT_EQ(got.walks, 0u) << c.text;
    }
    EXPECT_EQ(got.answers, reference.answers) << c.text;
  }
  EXPECT_EQ(run(store, "SELECT VALUE ->e->d FROM b:3").answers, "[[d:1]]\n");
  EXPECT_NE(run(store, "SELECT VALUE ->e->d FROM c:1").answers.find("not here"), std::string::npos);
}

// A chain whose levels together pass half of 1 MiB as the nested road holds them, and a level that
// alone passes it, are walked at once: the walk takes a level in parts and holds ids, not records.
TEST(GraphSteps, WalkTakesWideLevelsInPartsAtOneMebibyte) {
  test::QueryStore store;
  std::string fill = "CREATE a:1, a:2 RETURN NONE;";
  const char* tables[] = {"b", "c", "d", "g"};
  for (int level = 0; level < 4; ++level) {
    for (int i = 1; i <= 20; ++i) {
      const std::string from = level == 0 ? "a:1" : fmt::format("{}:{}", tables[level - 1], i);
      fill += fmt::format("CREATE {0}:{1} SET t = string::repeat('x', 200) RETURN NONE; RELATE {2}->e->{0}:{1} RETURN NONE;",
                          tables[level], i, from);
    }
  }
  for (int i = 1; i <= 120; ++i) {
    fill += fmt::format("CREATE h:{0} SET t = string::repeat('x', 200) RETURN NONE; RELATE a:2->e->h:{0} RETURN NONE;", i);
  }
  test::must_answer(store, fill);
  const Outcome chain = run(store, "SELECT VALUE ->e->b->e->c->e->d->e->g FROM a:1");
  EXPECT_EQ(chain.answers, run_nested(store, "SELECT VALUE ->e->b->e->c->e->d->e->g FROM a:1").answers);
  EXPECT_EQ(std::ranges::count(chain.answers, ','), 19) << chain.answers;
  EXPECT_EQ(chain.walks, 1u);
  const Outcome wide = run(store, "SELECT VALUE ->e->h FROM a:2");
  EXPECT_EQ(wide.answers, run_nested(store, "SELECT VALUE ->e->h FROM a:2").answers);
  EXPECT_EQ(std::ranges::count(wide.answers, ','), 119) << wide.answers.substr(0, 200);
  EXPECT_EQ(wide.walks, 1u);
}

// Both roads over random graphs: sources a, edges e and f (some with a field large beside a page,
// some whose record is gone or was written with another id), targets of every stored kind and id
// kind, an event and a view on e, a record user whose permissions judge edges and targets. Every
// statement answers the same walked as with one nested SELECT per step, and in a transaction that
// writes (the nested road). The suite runs again at 1 MiB.
TEST(GraphSteps, PropertyWalkAgreesWithNestedSelectsAtOneMebibyte) {
  const auto text_of = [](test::StoredRng& rng) {
    static const std::vector<std::string> pieces = {"a", "é", "__", "id", "\"", "x9"};
    return test::random_pieces(rng, pieces);
  };
  const test::StoredValueKinds kinds{.table = "b", .text = text_of};
  std::uint64_t walks = 0;
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    test::StoredRng rng(seed);
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    test::must_answer(store,
         "DEFINE TABLE e SCHEMALESS PERMISSIONS FOR select WHERE w != 3;"
         "DEFINE TABLE b SCHEMALESS PERMISSIONS FOR select WHERE n != 1;"
         "DEFINE EVENT noted ON e WHEN $event = 'CREATE' THEN (CREATE log SET at = $after.id);"
         "DEFINE TABLE heavy AS SELECT count() AS c FROM e GROUP ALL;"
         "CREATE a:1, a:2, a:3 RETURN NONE;");
    // Targets: ids of every kind, some holding a future, some never stored.
    const std::vector<std::string> targets = {"b:1", "b:2", "b:3", "b:4", "b:⟨x⟩", "b:['k', 2]", "b:{ k: 1 }",
                                              "c:1", "c:2", "a:1", "a:2", "d:9"};
    std::string fill;
    for (const char* t : {"c:1", "c:2"}) fill += fmt::format("CREATE {} SET n = {} RETURN NONE;", t, rng() % 3);
    fill += "CREATE b:4 SET n = <future> { 2 } RETURN NONE;";
    fill += "CREATE b:⟨x⟩, b:['k', 2], b:{ k: 1 } SET n = 2 RETURN NONE;";
    for (int i = 0; i < 140; ++i) {
      const std::string from = i < 60 ? fmt::format("a:{}", 1 + rng() % 3) : targets[rng() % targets.size()];
      const std::string edge = fmt::format("{}:{}", rng() % 4 == 0 ? "f" : "e", i);
      const std::string to = targets[rng() % targets.size()];
      fill += fmt::format("RELATE {}->{}->{} SET w = {}{} RETURN NONE;", from, edge, to, rng() % 5,
                          rng() % 25 == 0 ? ", big = string::repeat('x', 100000)" : "");
    }
    for (int i = 0; i < 8; ++i) fill += fmt::format("DELETE e:{} RETURN NONE;", rng() % 140);
    test::must_answer(store, fill);
    {
      // Records written as stored: b:1..3 of random kinds, an edge whose record is gone while its
      // keys stay, one whose stored id is another record's.
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (std::int64_t i = 1; i <= 3; ++i) {
        sql::Object o;
        for (std::uint64_t n = rng() % 4; n > 0; --n) o.entries.insert_or_assign(text_of(rng), test::random_stored_value(rng, 3, kinds));
        if (rng() % 2 == 0) o.entries.insert_or_assign("n", Value(sql::Number(static_cast<std::int64_t>(rng() % 3))));
        const sql::Thing id{"b", sql::Id(i)};
        o.entries.insert_or_assign("id", Value(id));
        const auto key = tolvane::key::thing_key_new("test", "test", id.tb, id.id).encode().value();
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      const std::int64_t gone = static_cast<std::int64_t>(rng() % 140);
      ASSERT_TRUE(tx.del(tolvane::key::thing_key_new("test", "test", "e", sql::Id(gone)).encode().value()).has_value());
      const std::int64_t renamed = static_cast<std::int64_t>(rng() % 140);
      sql::Object o;
      o.entries.insert_or_assign("id", Value(sql::Thing{"e", sql::Id(std::int64_t{100000})}));
      for (const char* tb : {"e", "f"}) {
        const auto key = tolvane::key::thing_key_new("test", "test", tb, sql::Id(renamed)).encode().value();
        if (tx.get(key).value()) {
          o.entries.insert_or_assign("id", Value(sql::Thing{tb, sql::Id(std::int64_t{100000})}));
          ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(o)).value()).has_value());
        }
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    const std::vector<std::string> queries = {
        "SELECT ->e->b FROM a:1",
        "SELECT ->e->b, ->f->? FROM a:1, a:2",
        "SELECT VALUE ->?->? FROM a",
        "SELECT VALUE ->(e, f)->?->e->? FROM a:3",
        "SELECT VALUE <-e<-? FROM b:1, c:1",
        "SELECT VALUE <->e FROM a:1",
        "SELECT VALUE ->e->b->e->b->e->? FROM a",
        "SELECT VALUE ->(e WHERE w > 2)->b FROM a:1",
        "SELECT VALUE ->e->(b WHERE n = 2) FROM a:2",
        "SELECT VALUE ->e->b.n FROM a:1",
        "SELECT VALUE array::len(->e.big) FROM a",
        "SELECT VALUE id FROM a WHERE count(->e->b) > 1",
        "SELECT VALUE ->e->b->(e, f) FROM a:1",
    };
    for (const std::string& q : queries) {
      for (const bool as_user : {false, true}) {
        const Outcome reference = run_nested(store, q, as_user);
        const Outcome got = run(store, q, as_user);
        walks += got.walks;
        EXPECT_EQ(got.answers, reference.answers) << "seed " << seed << (as_user ? " as a record user: " : ": ") << q;
        if (as_user) {
          EXPECT_EQ(got.walks, 0u) << q;
        }
      }
      EXPECT_EQ(run(store, "BEGIN; " + q + "; COMMIT;").answers, run_nested(store, "BEGIN; " + q + "; COMMIT;").answers)
          << "seed " << seed << ": " << q;
    }
  }
  EXPECT_GT(walks, 0u);
}

}  // namespace engine_dbs_graph_steps_test
