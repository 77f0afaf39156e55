// The records a SELECT passes over unread: where the road is taken (counted in records passed
// over, not in time), where a permission, a condition, a view, a projection or a transaction that
// writes keeps it closed, and a seeded comparison of its answers with the pipeline's for every
// record (records of every stored kind, large ones, a record user, WHERE, views, events).
#include "engine/dbs/unread_records.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/dbs/scan_page_sizes.h"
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

namespace engine_dbs_unread_records_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace dbs = tolvane::dbs;
namespace iam = tolvane::iam;
namespace sql = tolvane::sql;
namespace test = tolvane::test;

// The answers of `text` and the records its run passed over unread.
struct Outcome {
  std::string answers;
  std::uint64_t passed = 0;
};

Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const std::uint64_t before = dbs::records_passed_unread();
  std::string answers = test::shown_run(store, text, as_user);
  return {std::move(answers), dbs::records_passed_unread() - before};
}

// 120 plain records t:1..120, a few of another table, a view over t, an event on t, and a table
// whose records a record user may select only where `n` is even.
void fill(test::QueryStore& store) {
  const std::string text =
      "DEFINE TABLE t SCHEMALESS PERMISSIONS FULL; DEFINE TABLE u SCHEMALESS PERMISSIONS FULL;"
      "DEFINE TABLE even SCHEMALESS PERMISSIONS FOR select WHERE n = 2;"
      "DEFINE TABLE counted AS SELECT count() FROM t GROUP ALL;"
      "DEFINE EVENT seen ON t WHEN true THEN (CREATE log SET at = $after.n);"
      "CREATE |t:1..120| SET n = 1, name = 'a name' RETURN NONE; CREATE |u:1..3| RETURN NONE;"
      "CREATE |even:1..10| SET n = 2 RETURN NONE; CREATE |even:11..14| SET n = 3 RETURN NONE;";
  for (const auto& r : store.run(text)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
}

TEST(UnreadRecords, CountAndStartPassRecordsOverWhereNothingNeedsThem) {
  test::QueryStore store;
  fill(store);
  struct Case {
    const char* text;
    const char* answer;
    std::uint64_t passed;
  };
  const Case cases[] = {
      // The first page takes the pipeline and gives the group's answer; the rest are counted.
      {"SELECT count() FROM t GROUP ALL", "[{ count: 120 }]\n", 70},
      {"SELECT count() AS n, count() AS m FROM t GROUP ALL", "[{ m: 120, n: 120 }]\n", 70},
      {"SELECT VALUE count() FROM t GROUP ALL", "[120]\n", 70},
      {"SELECT count() FROM t, u GROUP ALL", "[{ count: 123 }]\n", 73},
      // START's records are dropped unread; the ones answered are read.
      {"SELECT * FROM t LIMIT 2 START 100", "[{ id: t:101, n: 1, name: 'a name' }, { id: t:102, n: 1, name: 'a name' }]\n",
       100},
      {"SELECT name FROM t LIMIT 1 START 119", "[{ name: 'a name' }]\n", 119},
      {"SELECT * FROM t START 200", "[]\n", 120},
      {"SELECT * FROM u, t LIMIT 1 START 4", "[{ id: t:2, n: 1, name: 'a name' }]\n", 4},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_EQ(got.passed, c.passed) << c.text;
  }
}

// Count and START at every table size where the scan's pages turn: the first page (read, its
// record giving the count's answer), the pages that pass records over (their quota asked afresh
// for each), and the turns between, at shrunk page sizes and at the shipping ones. t:1..n, in some
// tables a record holding a future (read, not passed over) and in some one damaged record. Every
// answer and failure is the pipeline's, the writable road's in a block, and what the test wrote;
// in a table of plain records exactly the records START drops, or all but the first page's for a
// count, are passed over.
TEST(UnreadRecords, PropertyAgreesAtEveryPageTurn) {
  std::uint64_t tables = 0;
  for (const test::PageTurnRound& round : test::page_turn_rounds()) {
    const std::uint64_t first = round.sizes.records;
    const std::uint64_t pairs = round.sizes.unread_pairs;
    for (std::uint64_t seed = 1; seed <= round.seeds; ++seed) {
      test::StoredRng rng(seed * 104729 + pairs);
      const dbs::ShrunkScanPages shrunk(round.sizes);
      for (const std::int64_t n : round.seeds > 1 ? test::page_turn_counts({first, pairs, first + pairs}, rng)
                                                                       : test::page_turn_counts({first + pairs}, rng)) {
        ++tables;
        const test::TempDir dir;
        auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
        test::QueryStore store(db);
        ASSERT_TRUE(store.last("DEFINE TABLE t SCHEMALESS PERMISSIONS FULL;").has_value());
        if (n > 0) ASSERT_TRUE(store.last(fmt::format("CREATE |t:1..{}| SET n = 1 RETURN NONE", n)).has_value());
        const std::uint64_t kind = n > 0 ? rng() % 4 : 0;  // 0, 1: plain; 2: a future; 3: a damaged record
        const std::int64_t at = n > 0 ? 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)) : 0;
        if (kind == 2) ASSERT_TRUE(store.last(fmt::format("UPDATE t:{} SET n = <future> {{ 1 }} RETURN NONE", at)).has_value());
        if (kind == 3) {
          auto tx = tolvane::kvs::Transaction::begin(db, true).value();
          const auto key = tolvane::key::thing_key_new("test", "test", "t", sql::Id(at)).encode().value();
          ASSERT_TRUE(tx.set(key, std::vector<std::uint8_t>{1, 9, 7, 0xFF}).has_value());
          ASSERT_TRUE(tx.commit().has_value());
        }
        const bool plain = kind < 2;
        const std::string counted = n > 0 ? fmt::format("[{{ count: {} }}]\n", n) : "[]\n";
        const std::uint64_t counted_unread = static_cast<std::uint64_t>(n) > first ? static_cast<std::uint64_t>(n) - first : 0;
        struct Case {
          std::string text;
          std::string answer;
          std::uint64_t passed;  // in a table of plain records
          std::optional<std::int64_t> reach;  // the last record the answer needs, none for every record
          bool counts = false;
        };
        std::vector<Case> cases = {
            {"SELECT count() FROM t GROUP ALL", counted, counted_unread, std::nullopt, true},
            {"SELECT count() AS a, count() AS b FROM t GROUP ALL",
             n > 0 ? fmt::format("[{{ a: {0}, b: {0} }}]\n", n) : "[]\n", counted_unread, std::nullopt, true},
            {"SELECT VALUE count() FROM t GROUP ALL", n > 0 ? fmt::format("[{}]\n", n) : "[]\n", counted_unread, std::nullopt, true},
        };
        std::vector<std::int64_t> starts = {0, 1, static_cast<std::int64_t>(pairs) - 1, static_cast<std::int64_t>(pairs),
                                            static_cast<std::int64_t>(pairs) + 1, static_cast<std::int64_t>(pairs + first),
                                            n - 1, n, n + 1};
        starts.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n + 2)));
        for (const std::int64_t start : starts) {
          if (start < 0) continue;
          const std::int64_t limit = 1 + static_cast<std::int64_t>(rng() % 4);
          std::string ids;
          for (std::int64_t k = start + 1; k <= std::min(n, start + limit); ++k) ids += fmt::format("{}t:{}", ids.empty() ? "" : ", ", k);
          std::string all;
          for (std::int64_t k = start + 1; k <= n; ++k) all += fmt::format("{}t:{}", all.empty() ? "" : ", ", k);
          const auto passed = static_cast<std::uint64_t>(std::min(start, n));
          cases.push_back({fmt::format("SELECT VALUE id FROM t LIMIT {} START {}", limit, start), "[" + ids + "]\n", passed,
                           start + limit});
          cases.push_back({fmt::format("SELECT VALUE id FROM t START {}", start), "[" + all + "]\n", passed, std::nullopt});
        }
        for (const Case& c : cases) {
          const std::string where = fmt::format("{} + {} pairs a page, {} records (kind {} at {}): {}", first, pairs, n, kind, at, c.text);
          const Outcome got = run(store, c.text);
          const Outcome reference = test::run_in_pipeline(run, store, c.text);
          EXPECT_EQ(got.answers, reference.answers) << where;
          EXPECT_EQ(reference.passed, 0u) << where;
          EXPECT_TRUE(test::block_agrees(test::answers_in_block(store, c.text), got.answers)) << where;
          if (kind == 3 && (!c.reach || at <= *c.reach)) {
            EXPECT_TRUE(got.answers.starts_with("error: ")) << where << " answered " << got.answers;
            continue;
          }
          // A future is computed where the record is read; its value is the one the test wrote.
          EXPECT_EQ(got.answers, c.answer) << where;
          // A page of small bytes may end before its records do: the count's first page then
          // reads fewer than its records, at least one, and the rest are passed over.
          if (plain && (!c.counts || round.sizes.bytes >= 2048 || n <= 1)) {
            EXPECT_EQ(got.passed, c.passed) << where;
          } else if (plain) {
            EXPECT_GE(got.passed, c.passed) << where;
            EXPECT_LT(got.passed, static_cast<std::uint64_t>(n)) << where;
          }
        }
      }
    }
  }
  EXPECT_GT(tables, 30u);
}

TEST(UnreadRecords, EveryRecordTakesThePipelineWhereSomethingNeedsIt) {
  test::QueryStore store;
  fill(store);
  struct Case {
    const char* text;
    bool as_user;
  };
  const Case cases[] = {
      {"SELECT count() FROM t WHERE n = 1 GROUP ALL", false},              // a condition
      {"SELECT count() FROM even GROUP ALL", true},                        // a select permission
      {"SELECT * FROM even START 2", true},
      {"SELECT count() FROM t GROUP ALL", true},                           // a record user, even at FULL
      {"SELECT count() FROM counted GROUP ALL", false},                    // a view
      {"SELECT count(n) FROM t GROUP ALL", false},                         // a count that reads a field
      {"SELECT count(), math::sum(n) FROM t GROUP ALL", false},
      {"SELECT count() FROM t GROUP BY n", false},
      {"SELECT count() FROM t SPLIT n GROUP ALL", false},
      {"SELECT *, n + 1 AS m FROM t START 5", false},                      // a projection that computes
      {"SELECT name.first FROM t START 5", false},
      {"SELECT * FROM t ORDER BY n START 5", false},
      {"SELECT * FROM t START 5 WHERE n = 1", false},
      {"SELECT * FROM t:1..50 START 5", false},                            // a range, not a table
      {"BEGIN; SELECT count() FROM t GROUP ALL; COMMIT;", false},          // a transaction that may write
      {"SELECT * FROM t LIMIT 5", false},                                  // nothing to pass over
  };
  for (const Case& c : cases) {
    const Outcome reference = test::run_in_pipeline(run, store, c.text, c.as_user);
    EXPECT_EQ(reference.passed, 0u) << c.text;
    const Outcome got = run(store, c.text, c.as_user);
    EXPECT_EQ(got.passed, 0u) << c.text;
    EXPECT_EQ(got.answers, reference.answers) << c.text;
  }
}

// A record that is not its own answer (a future, nesting past the stored form's levels, the edge
// marker, one large beside the budget) ends what its page passes over: it and every record after
// it in the page take the pipeline, and what they answer is the pipeline's.
TEST(UnreadRecords, RecordsThatAreNotTheirOwnAnswerTakeThePipeline) {
  test::QueryStore store;
  const std::string big(dbs::unread_record_bytes() + 1, 'x');
  const std::string text = fmt::format(
      "DEFINE TABLE t SCHEMALESS; CREATE |t:1..60| SET n = 1 RETURN NONE;"
      "CREATE t:61 SET n = <future> {{ 1 + 1 }} RETURN NONE; CREATE |t:62..70| SET n = 1 RETURN NONE;"
      "CREATE t:71 SET big = '{}' RETURN NONE;",
      big);
  for (const auto& r : store.run(text)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // The first page (kScanBatch records) gives the answer, t:51..60 are counted unread, and from
  // t:61 on every record of the page is read.
  const Outcome count = run(store, "SELECT count() FROM t GROUP ALL");
  EXPECT_EQ(count.answers, "[{ count: 71 }]\n");
  EXPECT_EQ(count.passed, 10u);
  const Outcome start = run(store, "SELECT VALUE id FROM t START 70");
  EXPECT_EQ(start.answers, "[t:71]\n");
  EXPECT_EQ(start.passed, 60u);
  const Outcome future = run(store, "SELECT VALUE n FROM t LIMIT 1 START 60");
  EXPECT_EQ(future.answers, "[2]\n");
  EXPECT_EQ(future.passed, 60u);
  // Only the large record is left to pass over: it is read.
  const Outcome large = run(store, "SELECT VALUE id FROM t:71.. START 0");
  EXPECT_EQ(large.passed, 0u);
  const Outcome last = run(store, "SELECT VALUE id FROM t START 71");
  EXPECT_EQ(last.answers, "[]\n");
  EXPECT_EQ(last.passed, 60u);
}

// Both roads over random records of every stored kind, at any budget (the suite runs again at
// 1 MiB): every statement answers the same with the road open as with every record in the pipeline.
TEST(UnreadRecords, PropertyAgreesWithThePipelineAtOneMebibyte) {
  const auto text_of = [](test::StoredRng& rng) {
    static const std::vector<std::string> pieces = {"a", "é", "__", " ", "\"", "名", "x9"};
    return test::random_pieces(rng, pieces);
  };
  const test::StoredValueKinds kinds{.table = "t", .text = text_of};
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    test::StoredRng rng(seed);
    const test::TempDir dir;
    auto db = std::shared_ptr<tolvane::kvs::rocksdb::Db>(tolvane::kvs::rocksdb::Db::open(dir.sub("store")).value());
    test::QueryStore store(db);
    fill(store);
    // Records of every kind in a table of their own, written as stored (no query text nests so
    // deep), a few of them large beside the budget, some holding the edge marker at the top.
    ASSERT_TRUE(store.last("DEFINE TABLE mixed SCHEMALESS PERMISSIONS FOR select WHERE a != NONE;").has_value());
    {
      auto tx = tolvane::kvs::Transaction::begin(db, true).value();
      for (std::int64_t i = 0; i < 150; ++i) {
        sql::Object o;
        for (std::uint64_t n = rng() % 4; n > 0; --n) {
          o.entries.insert_or_assign(rng() % 3 == 0 ? std::string("a") : text_of(rng), test::random_stored_value(rng, 3, kinds));
        }
        if (rng() % 40 == 0) o.entries.insert_or_assign("big", Value(sql::Strand{std::string(dbs::unread_record_bytes() + 10, 'b')}));
        const sql::Thing id{"mixed", sql::Id(i)};
        o.entries.insert_or_assign("id", Value(id));
        const auto key = tolvane::key::thing_key_new("test", "test", id.tb, id.id).encode().value();
        ASSERT_TRUE(tx.set(key, sql::stored::document_to_stored_bytes(Value(std::move(o))).value()).has_value());
      }
      ASSERT_TRUE(tx.commit().has_value());
    }
    // A record whose answer fails where it is computed, among the others.
    ASSERT_TRUE(store.last(fmt::format("CREATE mixed:{} SET a = <future> {{ THROW 'no' }} RETURN NONE", rng() % 150 + 1000))
                    .has_value());
    const std::vector<std::string> queries = {
        "SELECT count() FROM mixed GROUP ALL",
        "SELECT count() AS c FROM mixed, t, u GROUP ALL",
        "SELECT VALUE count() FROM mixed GROUP ALL LIMIT 1",
        "SELECT count() FROM mixed WHERE n GROUP ALL",
        "SELECT count() FROM even GROUP ALL",
        fmt::format("SELECT * FROM mixed LIMIT {} START {}", 1 + rng() % 5, rng() % 160),
        fmt::format("SELECT a, __ FROM mixed LIMIT 3 START {}", rng() % 160),
        fmt::format("SELECT * FROM t, mixed LIMIT 4 START {}", rng() % 300),
        fmt::format("SELECT * FROM even START {}", rng() % 12),
        fmt::format("SELECT * FROM mixed START {} FETCH a", rng() % 160),
        fmt::format("SELECT * OMIT n FROM t START {}", rng() % 125),
        "SELECT count() FROM counted GROUP ALL",
    };
    std::uint64_t passed = 0;  // the road is taken somewhere, or the comparison shows nothing
    for (const std::string& q : queries) {
      for (const bool as_user : {false, true}) {
        const Outcome reference = test::run_in_pipeline(run, store, q, as_user);
        const Outcome got = run(store, q, as_user);
        passed += got.passed;
        EXPECT_EQ(got.answers, reference.answers) << "seed " << seed << (as_user ? " as a record user: " : ": ") << q;
      }
    }
    EXPECT_GT(passed, 0u) << "seed " << seed;
  }
}

}  // namespace engine_dbs_unread_records_test
