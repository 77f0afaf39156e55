// Records an `id = X` condition drops where they lie: where the road is taken (counted in records
// dropped, not in time), where a permission, another condition, a transaction that writes or a
// record it cannot read plainly keeps it closed, and a seeded comparison of its answers with the
// pipeline's for every record (records of every stored kind, ids that are not their key's, a
// damaged record, a record user, views, events, the budget at 1 MiB).
#include "engine/dbs/id_condition.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dbs/id_read.h"
#include "engine/dbs/scan_page_sizes.h"
#include "engine/dbs/unread_records.h"
#include "engine/iam/types/auth.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/page_turns.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"
#include "testing/reference_roads.h"
#include "testing/temp_dir.h"

namespace engine_dbs_id_condition_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace dbs = tolvane::dbs;
namespace iam = tolvane::iam;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

struct Outcome {
  std::string answers;
  std::uint64_t dropped = 0;
};

// The scan's road: a record named by its id is found by scanning the table (id_read.h reads its
// key instead where it may).
Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::ScanForNamedRecord scan;
  const std::uint64_t before = dbs::records_dropped_unread();
  std::string answers = test::shown_run(store, text, as_user);
  return {std::move(answers), dbs::records_dropped_unread() - before};
}

// u:1..20 named, s:1..3 linking u:2, u:7 and w:1; u's select permission shows names of even n.
void fill(test::QueryStore& store) {
  test::must_answer(store,
       "DEFINE TABLE u SCHEMALESS PERMISSIONS FOR select WHERE n != 3;"
       "FOR $i IN [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20] {"
       "  CREATE type::thing('u', $i) SET n = $i, name = 'name ' + <string> $i RETURN NONE };"
       "CREATE s:1 SET link = u:2 RETURN NONE; CREATE s:2 SET link = u:7 RETURN NONE;"
       "CREATE s:3 SET link = w:1 RETURN NONE;");
}

TEST(IdCondition, RecordsOtherThanTheOneNamedAreDroppedUnread) {
  test::QueryStore store;
  fill(store);
  struct Case {
    const char* text;
    const char* answer;
    std::uint64_t dropped;
  };
  const Case cases[] = {
      {"SELECT VALUE (SELECT VALUE name FROM u WHERE id = $parent.link) FROM s",
       "[['name 2'], ['name 7'], []]\n", 58},  // w:1 names no record of u: every one is dropped
      {"SELECT VALUE name FROM u WHERE id = u:5", "['name 5']\n", 19},
      {"SELECT VALUE name FROM u WHERE u:5 = id", "['name 5']\n", 19},
      {"LET $x = { to: u:9 }; SELECT VALUE n FROM u WHERE id = $x.to", "NONE\n[9]\n", 19},
      {"SELECT count() FROM u WHERE id = u:30 GROUP ALL", "[]\n", 20},
      {"SELECT VALUE n FROM u, s WHERE id = s:1", "[NONE]\n", 22},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_EQ(got.dropped, c.dropped) << c.text;
    const Outcome reference = test::run_in_pipeline(run, store, c.text);
    EXPECT_EQ(reference.dropped, 0u) << c.text;
    EXPECT_EQ(reference.answers, c.answer) << c.text;
  }
}

// Past the first page of the scan: a page whose every pair the condition dropped is not the end
// of the table.
TEST(IdCondition, RecordsPastTheFirstPageAreFound) {
  test::QueryStore store;
  test::must_answer(store, "CREATE |t:1..2500| SET n = 1 RETURN NONE; CREATE s:1 SET link = t:1001 RETURN NONE;"
              "CREATE s:2 SET link = t:2500 RETURN NONE; CREATE s:3 SET link = t:999 RETURN NONE;");
  struct Case {
    const char* text;
    const char* answer;
  };
  const Case cases[] = {
      {"SELECT id FROM t WHERE id = t:1001", "[{ id: t:1001 }]\n"},
      {"SELECT id FROM t WHERE id = t:999", "[{ id: t:999 }]\n"},
      {"SELECT count() FROM t WHERE id = t:2400 GROUP ALL", "[{ count: 1 }]\n"},
      {"SELECT VALUE id FROM t WHERE id = t:2400 LIMIT 1", "[t:2400]\n"},
      {"SELECT VALUE id FROM t WHERE t:1001 = id", "[t:1001]\n"},
      {"LET $x = t:1001; SELECT VALUE id FROM t WHERE id = $x", "NONE\n[t:1001]\n"},
      {"SELECT VALUE (SELECT VALUE id FROM t WHERE id = $parent.link) FROM s", "[[t:1001], [t:2500], [t:999]]\n"},
      {"SELECT VALUE id FROM t WHERE id = t:2501", "[]\n"},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_GT(got.dropped, 0u) << c.text;
    const std::string block = std::string("BEGIN; CREATE w:1; ") + c.text + "; COMMIT;";
    const Outcome in_block = run(store, block);
    EXPECT_NE(in_block.answers.find(c.answer), std::string::npos) << block << " answered " << in_block.answers;
    test::must_answer(store, "DELETE w");
  }
}

// The drops at every table size where the scan's pages turn (0, 1, a page less one, a page, a page
// more, several pages), at shrunk page sizes and at the shipping ones: t:1..n, some records holding
// a future (read, not dropped) and in some rounds one damaged record. Every answer and failure is
// the pipeline's, the writable road's in a block, and what the test wrote; every plain record but
// the one named is dropped, on whichever page it lies.
TEST(IdCondition, PropertyAgreesAtEveryPageTurn) {
  std::uint64_t tables = 0;
  for (const test::PageTurnRound& round : test::page_turn_rounds()) {
    for (std::uint64_t seed = 1; seed <= round.seeds; ++seed) {
      test::StoredRng rng(seed * 7919 + round.sizes.unread_pairs);
      const dbs::ShrunkScanPages shrunk(round.sizes);
      for (const std::int64_t n : round.seeds > 1 ? test::page_turn_counts({round.sizes.unread_pairs, round.sizes.records}, rng)
                                                          : test::page_turn_counts({round.sizes.unread_pairs}, rng)) {
        ++tables;
        const test::TempDir dir;
        auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
        test::QueryStore store(db);
        test::must_answer(store, "DEFINE TABLE t SCHEMALESS PERMISSIONS FULL; DEFINE TABLE s SCHEMALESS;");
        if (n > 0) test::must_answer(store, fmt::format("CREATE |t:1..{}| SET n = 1 RETURN NONE", n));
        std::vector<bool> plain(static_cast<std::size_t>(n) + 1, true);
        std::string futures;
        for (std::int64_t k = 1; k <= n; ++k) {
          if (rng() % 9 != 0) continue;
          plain[static_cast<std::size_t>(k)] = false;
          futures += fmt::format("UPDATE t:{} SET f = <future> {{ 1 + 1 }} RETURN NONE;", k);
        }
        if (!futures.empty()) test::must_answer(store, futures);
        std::int64_t damaged = 0;
        if (n > 0 && rng() % 4 == 0) {
          damaged = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n));
          plain[static_cast<std::size_t>(damaged)] = false;
          auto tx = tolvane::kvs::Transaction::begin(db, true).value();
          const auto key = tolvane::key::thing_key_new("test", "test", "t", sql::Id(damaged)).encode().value();
          ASSERT_TRUE(tx.set(key, std::vector<std::uint8_t>{1, 9, 7, 0xFF}).has_value());
          ASSERT_TRUE(tx.commit().has_value());
        }
        const std::int64_t plains = std::count(plain.begin() + 1, plain.end(), true);
        // Ids at the turns, one drawn, ones no record holds, and one of another table.
        std::vector<std::int64_t> ids = {1, n, static_cast<std::int64_t>(round.sizes.unread_pairs),
                                         static_cast<std::int64_t>(round.sizes.unread_pairs) + 1, n + 1, 0};
        if (n > 0) ids.push_back(1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)));
        std::string links;
        for (std::size_t i = 0; i < ids.size(); ++i) links += fmt::format("CREATE s:{} SET link = t:{} RETURN NONE;", i + 1, ids[i]);
        test::must_answer(store, links + fmt::format("CREATE s:{} SET link = s:1 RETURN NONE;", ids.size() + 1));
        const auto held = [&](std::int64_t id) { return id >= 1 && id <= n; };
        for (const std::int64_t id : ids) {
          const std::string x = fmt::format("t:{}", id);
          const std::string found = held(id) ? fmt::format("[{}]", x) : "[]";
          struct Case {
            std::string text;
            std::string answer;  // none where the scan meets the damaged record first
            bool stops_at_match;  // LIMIT 1: the scan ends at the record named
          };
          const Case cases[] = {
              {fmt::format("SELECT VALUE id FROM t WHERE id = {}", x), found + "\n", false},
              {fmt::format("SELECT count() FROM t WHERE id = {} GROUP ALL", x), held(id) ? "[{ count: 1 }]\n" : "[]\n", false},
              {fmt::format("SELECT VALUE id FROM t WHERE {} = id LIMIT 1", x), found + "\n", true},
              {fmt::format("LET $x = {}; SELECT VALUE id FROM t WHERE id = $x", x), "NONE\n" + found + "\n", false},
          };
          for (const Case& c : cases) {
            const std::string where = fmt::format("{} pairs a page, {} records, seed {}: {}", round.sizes.unread_pairs, n, seed, c.text);
            const Outcome got = run(store, c.text);
            const Outcome reference = test::run_in_pipeline(run, store, c.text);
            EXPECT_EQ(got.answers, reference.answers) << where;
            EXPECT_TRUE(test::block_agrees(test::answers_in_block(store, c.text), got.answers)) << where;
            const bool fails = damaged != 0 && !(c.stops_at_match && held(id) && id < damaged);
            if (fails) {
              EXPECT_NE(got.answers.find("error: "), std::string::npos) << where << " answered " << got.answers;
              continue;
            }
            EXPECT_EQ(got.answers, c.answer) << where;
            // Every plain record other than the one named is dropped unread (LIMIT 1 stops at it).
            const std::int64_t before = std::count(plain.begin() + 1, plain.begin() + 1 + std::clamp<std::int64_t>(id, 0, n), true);
            const std::int64_t others = plains - (held(id) && plain[static_cast<std::size_t>(id)] ? 1 : 0);
            if (!c.stops_at_match || !held(id)) {
              EXPECT_EQ(got.dropped, static_cast<std::uint64_t>(others)) << where;
            } else {
              EXPECT_GE(got.dropped, static_cast<std::uint64_t>(before - (plain[static_cast<std::size_t>(id)] ? 1 : 0))) << where;
            }
          }
        }
        // Every record of s names its own: the one linked, or none of t.
        const std::string sub = "SELECT VALUE (SELECT VALUE id FROM t WHERE id = $parent.link) FROM s";
        std::string expected = "[";
        for (std::size_t i = 0; i <= ids.size(); ++i) {
          expected += i == 0 ? "" : ", ";
          expected += i < ids.size() && held(ids[i]) ? fmt::format("[t:{}]", ids[i]) : "[]";
        }
        expected += "]\n";
        const Outcome got = run(store, sub);
        EXPECT_EQ(got.answers, test::run_in_pipeline(run, store, sub).answers) << n << " records";
        EXPECT_TRUE(test::block_agrees(test::answers_in_block(store, sub), got.answers)) << n << " records";
        if (damaged == 0) {
          EXPECT_EQ(got.answers, expected) << n << " records";
        }
      }
    }
  }
  EXPECT_GT(tables, 30u);
}

TEST(IdCondition, EveryRecordTakesThePipelineWhereSomethingNeedsIt) {
  test::QueryStore store;
  fill(store);
  struct Case {
    const char* text;
    bool as_user;
  };
  const Case cases[] = {
      {"SELECT VALUE name FROM u WHERE id = u:5", true},                  // a record user's permission
      {"SELECT VALUE name FROM u WHERE id = u:5 AND n > 1", false},       // more than the id
      {"SELECT VALUE name FROM u WHERE id != u:5", false},
      {"SELECT VALUE name FROM u WHERE id = <string> n", false},          // X reads the record
      {"SELECT VALUE name FROM u WHERE id = $this.link", false},
      {"SELECT VALUE name FROM u WHERE id = 5", false},                   // X no record id
      {"SELECT VALUE name FROM u WHERE id = u:rand()", false},            // X new at each record
      {"SELECT VALUE name FROM u WHERE id = $missing", false},
      {"BEGIN; SELECT VALUE name FROM u WHERE id = u:5; COMMIT;", false},  // a transaction that may write
      {"SELECT VALUE name FROM u WITH NOINDEX WHERE id = u:5", false},
      {"SELECT VALUE name FROM u WHERE id = u:5 EXPLAIN", false},
  };
  for (const Case& c : cases) {
    const Outcome reference = test::run_in_pipeline(run, store, c.text, c.as_user);
    const Outcome got = run(store, c.text, c.as_user);
    EXPECT_EQ(got.dropped, 0u) << c.text;
    EXPECT_EQ(got.answers, reference.answers) << c.text;
  }
}

// Both roads over random records of every stored kind in u (some whose stored id is not their
// key's, one damaged in some seeds, some holding futures), links of every kind, a view and an
// event on u, a record user. The suite runs again at 1 MiB.
TEST(IdCondition, PropertyAgreesWithThePipelineAtOneMebibyte) {
  const auto text_of = [](test::StoredRng& rng) {
    static const std::vector<std::string> pieces = {"a", "é", "__", "id", "\"", "x9"};
    return test::random_pieces(rng, pieces);
  };
  const test::StoredValueKinds kinds{.table = "u", .text = text_of};
  std::uint64_t dropped = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    test::StoredRng rng(seed);
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    test::must_answer(store,
         "DEFINE TABLE u SCHEMALESS PERMISSIONS FOR select WHERE n != 1;"
         "DEFINE TABLE named AS SELECT count() AS c FROM u GROUP ALL;"
         "DEFINE EVENT noted ON u WHEN $event = 'CREATE' THEN (CREATE log SET at = $after.id);"
         "FOR $i IN [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26] {"
         "  CREATE type::thing('u', $i) SET n = $i - 4 * math::floor($i / 4), name = 'u ' + <string> $i RETURN NONE };"
         "CREATE u:⟨x⟩, u:['k', 2] SET n = 2 RETURN NONE; CREATE u:31 SET n = <future> { 2 } RETURN NONE;");
    {
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (std::int64_t i = 27; i <= 60; ++i) {
        sql::Object o;
        for (std::uint64_t n = rng() % 4; n > 0; --n) o.entries.insert_or_assign(text_of(rng), test::random_stored_value(rng, 3, kinds));
        // Some records hold another record's id, or an id that is no record id.
        const std::uint64_t pick = rng() % 8;
        const Value id = pick == 0   ? Value(sql::Thing{"u", sql::Id(static_cast<std::int64_t>(rng() % 40))})
                         : pick == 1 ? Value(sql::Thing{"u", sql::Id(std::string("7"))})
                         : pick == 2 ? test::random_stored_value(rng, 1, kinds)
                                     : Value(sql::Thing{"u", sql::Id(i)});
        if (pick != 3) o.entries.insert_or_assign("id", id);
        const auto key = tolvane::key::thing_key_new("test", "test", "u", sql::Id(i)).encode().value();
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      if (seed % 3 == 0) {
        const auto key = tolvane::key::thing_key_new("test", "test", "u", sql::Id(std::int64_t{61})).encode().value();
        const std::vector<std::uint8_t> damaged = {1, 9, 7, 0xFF};
        ASSERT_TRUE(tx.set(key, damaged).has_value());
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    const std::vector<std::string> links = {"u:3", "u:7", "u:⟨7⟩", "u:⟨x⟩", "u:['k', 2]", "w:1", "'u:3'", "NONE", "u:31",
                                            "u:45"};
    std::string outer;
    for (int i = 1; i <= 12; ++i) outer += fmt::format("CREATE s:{} SET link = {} RETURN NONE;", i, links[rng() % links.size()]);
    test::must_answer(store, outer);
    const std::vector<std::string> queries = {
        "SELECT (SELECT VALUE name FROM u WHERE id = $parent.link) FROM s",
        "SELECT (SELECT * FROM u WHERE $parent.link = id) AS found FROM s",
        fmt::format("SELECT * FROM u WHERE id = u:{}", rng() % 62),
        fmt::format("SELECT VALUE id FROM u WHERE id = u:{} LIMIT 1 START {}", rng() % 62, rng() % 2),
        "SELECT count() FROM u WHERE id = u:7 GROUP ALL",
        fmt::format("LET $to = {{ a: u:{} }}; SELECT n FROM u WHERE id = $to.a", rng() % 62),
        "SELECT * FROM named WHERE id = named:[]",
        "SELECT * FROM u, s WHERE id = s:2",
    };
    for (const std::string& q : queries) {
      for (const bool as_user : {false, true}) {
        const Outcome reference = test::run_in_pipeline(run, store, q, as_user);
        const Outcome got = run(store, q, as_user);
        dropped += got.dropped;
        EXPECT_EQ(got.answers, reference.answers) << "seed " << seed << (as_user ? " as a record user: " : ": ") << q;
        if (as_user) {
          EXPECT_EQ(got.dropped, 0u) << q;
        }
      }
    }
  }
  EXPECT_GT(dropped, 0u);
}

}  // namespace engine_dbs_id_condition_test
