// A record named by its id read by its key: where the road is taken (counted in scans answered by
// one read), and a seeded comparison of its answers with the scan's, the pipeline's for every
// record and the writable road's in a block, for ids of every kind, other tables, values that are
// no record id, and a record user.
#include "engine/dbs/id_read.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dbs/id_condition.h"
#include "engine/dbs/unread_records.h"
#include "testing/page_turns.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"
#include "testing/reference_roads.h"

namespace engine_dbs_id_read_test {

namespace dbs = tolvane::dbs;
namespace test = tolvane::test;

struct Outcome {
  std::string answers;
  std::uint64_t read_by_id = 0;
  std::uint64_t dropped = 0;
};

Outcome run(test::QueryStore& store, const std::string& text, bool as_user = false) {
  const std::uint64_t reads = dbs::scans_read_by_id();
  const std::uint64_t dropped = dbs::records_dropped_unread();
  std::string answers = test::shown_run(store, text, as_user);
  return {std::move(answers), dbs::scans_read_by_id() - reads, dbs::records_dropped_unread() - dropped};
}

// u holds records of number, text, array and object ids (a record user may select those whose n is
// not 3), w a few of its own, `counted` is a view over u.
void fill(test::QueryStore& store, std::int64_t numbered) {
  test::must_answer(store,
       "DEFINE TABLE u SCHEMALESS PERMISSIONS FOR select WHERE n != 3; DEFINE TABLE w SCHEMALESS PERMISSIONS FULL;"
       "DEFINE TABLE counted AS SELECT count() AS c FROM u GROUP ALL;"
       "DEFINE EVENT noted ON u WHEN $event = 'CREATE' THEN (CREATE log SET at = $after.id);");
  std::string numbers;
  for (std::int64_t i = 1; i <= numbered; ++i) numbers += fmt::format("{}{}", i == 1 ? "" : ", ", i);
  test::must_answer(store, fmt::format("FOR $i IN [{}] {{ CREATE type::thing('u', $i) SET n = $i - 4 * math::floor($i / 4), "
                          "name = 'u ' + <string> $i RETURN NONE }};",
                          numbers));
  test::must_answer(store,
       "CREATE type::thing('u', -3) SET n = 1 RETURN NONE; CREATE u:⟨x⟩, u:⟨7⟩, u:['k', 2], u:{ a: 1 }, u:[1] SET n = 2 "
       "RETURN NONE; CREATE u:⟨three⟩ SET n = 3 RETURN NONE; CREATE w:1, w:⟨x⟩ SET n = 1 RETURN NONE;");
}

TEST(IdRead, ARecordNamedByItsIdIsReadByItsKey) {
  test::QueryStore store;
  fill(store, 20);
  test::must_answer(store, "CREATE s:1 SET link = u:2 RETURN NONE");
  struct Case {
    const char* text;
    const char* answer;
    std::uint64_t reads;
  };
  const Case cases[] = {
      {"SELECT * FROM u WHERE id = u:5", "[{ id: u:5, n: 1, name: 'u 5' }]\n", 1},
      {"SELECT VALUE name FROM u WHERE u:5 = id", "['u 5']\n", 1},
      {"SELECT VALUE id FROM u WHERE id = u:⟨x⟩", "[u:x]\n", 1},
      {"SELECT VALUE id FROM u WHERE id = u:99", "[]\n", 1},         // no such record
      {"SELECT VALUE id FROM u WHERE id = w:1", "[]\n", 1},          // another table's: nothing read
      {"SELECT VALUE id FROM u, w WHERE id = w:1", "[w:1]\n", 2},
      {"LET $x = { to: u:9 }; SELECT VALUE n FROM u WHERE id = $x.to", "NONE\n[1]\n", 1},
      {"SELECT count() FROM u WHERE id = u:7 GROUP ALL", "[{ count: 1 }]\n", 1},
      {"SELECT VALUE id FROM u WHERE id = u:7 LIMIT 1 START 1", "[]\n", 1},
      {"SELECT VALUE (SELECT VALUE name FROM u WHERE id = $parent.link) FROM s", "[['u 2']]\n", 1},
      // Taken nowhere else: ids of other kinds, values that are no record id, a view, a block.
      {"SELECT VALUE id FROM u WHERE id = u:['k', 2]", "[u:['k', 2]]\n", 0},
      {"SELECT VALUE id FROM u WHERE id = 'u:5'", "[u:5]\n", 1},  // a text of a record id's form is one
      {"SELECT VALUE id FROM u WHERE id = NONE", "[]\n", 0},
      {"SELECT VALUE c FROM counted WHERE id = counted:[]", "[27]\n", 0},
      {"BEGIN; SELECT VALUE id FROM u WHERE id = u:5; COMMIT;", "[u:5]\n", 0},
  };
  for (const Case& c : cases) {
    const Outcome got = run(store, c.text);
    EXPECT_EQ(got.answers, c.answer) << c.text;
    EXPECT_EQ(got.read_by_id, c.reads) << c.text;
    EXPECT_EQ(test::run_in_pipeline(run, store, c.text).answers, c.answer) << c.text;
  }
  // A record user's permission is judged on every record the scan reaches: the table is scanned.
  const Outcome user = run(store, "SELECT VALUE id FROM u WHERE id = u:5", true);
  EXPECT_EQ(user.read_by_id, 0u);
  EXPECT_EQ(user.answers, "[u:5]\n");
}

// The key read beside the scan (with and without the drops), the pipeline for every record and the
// writable road, as root and as a record user, over random links and statements, at table sizes
// where the scan's pages turn (the read does not depend on them; the scans it replaces do). Every
// answer and failure agrees, and where the test knows the answer, it is the one given.
TEST(IdRead, PropertyAgreesWithTheScan) {
  const std::vector<std::string> xs = {"u:3",  "u:7",  "u:⟨7⟩", "u:⟨x⟩", "u:⟨three⟩", "u:['k', 2]", "u:[1]", "u:{ a: 1 }",
                                       "w:1",  "w:⟨x⟩", "NONE",  "NULL",  "'u:3'",     "3",          "u:0",   "u:⟨⟩",
                                       "$x",   "$x.to", "$missing.to"};
  std::uint64_t reads = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    test::StoredRng rng(seed);
    const dbs::ShrunkScanPages shrunk({3, 7, 2048, 16});
    const auto sizes = test::page_turn_counts({7}, rng);
    const std::int64_t n = sizes[rng() % sizes.size()];
    test::QueryStore store;
    fill(store, n);
    const auto x_of = [&] {
      const std::string& x = xs[rng() % xs.size()];
      return x == "u:0" ? fmt::format("u:{}", static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n + 3))) : x;
    };
    std::string outer;
    for (int i = 1; i <= 8; ++i) {
      std::string link = x_of();
      if (link.starts_with("$")) link = "u:1";  // a link is a value
      outer += fmt::format("CREATE s:{} SET link = {} RETURN NONE;", i, link);
    }
    test::must_answer(store, outer);
    for (int round = 0; round < 8; ++round) {
      const std::string x = x_of();
      const std::string let = fmt::format("LET $x = {}; ", x_of());
      const std::vector<std::string> queries = {
          "SELECT (SELECT * FROM u WHERE id = $parent.link) AS found FROM s",
          "SELECT VALUE (SELECT VALUE name FROM u WHERE $parent.link = id) FROM s",
          let + fmt::format("SELECT * FROM u WHERE id = {}", x),
          let + fmt::format("SELECT VALUE id FROM u WHERE {} = id LIMIT 1 START {}", x, rng() % 2),
          let + fmt::format("SELECT count() FROM u WHERE id = {} GROUP ALL", x),
          let + fmt::format("SELECT n, count() FROM u WHERE id = {} GROUP BY n ORDER BY n", x),
          let + fmt::format("SELECT * FROM u, w WHERE id = {} FETCH to", x),
          let + fmt::format("SELECT name FROM u WHERE id = {} SPLIT name", x),
      };
      for (const std::string& q : queries) {
        for (const bool as_user : {false, true}) {
          const std::string where = fmt::format("seed {}, {} records{}: {}", seed, n, as_user ? ", as a record user" : "", q);
          const Outcome got = run(store, q, as_user);
          reads += got.read_by_id;
          if (as_user) {
            EXPECT_EQ(got.read_by_id, 0u) << where;
          }
          EXPECT_EQ(got.answers, test::run_scanning(run, store, q, as_user).answers) << where;
          EXPECT_EQ(got.answers, test::run_in_pipeline(run, store, q, as_user).answers) << where;
          if (!as_user) {
            EXPECT_TRUE(test::block_agrees(test::answers_in_block(store, q), got.answers)) << where;
          }
        }
      }
      // What the test wrote: the record named, where it is held.
      if (x.starts_with("$")) continue;
      const std::string q = fmt::format("SELECT VALUE id FROM u WHERE id = {}", x);
      const Outcome got = run(store, q);
      const Outcome shown = run(store, fmt::format("RETURN {}", x));
      const std::string id = shown.answers.substr(0, shown.answers.size() - 1);
      // A text of a record id's form is read as that record id.
      const std::string bare = x.starts_with("'") ? x.substr(1, x.size() - 2) : x;
      const bool numbered = bare.starts_with("u:") && bare.find_first_not_of("0123456789", 2) == std::string::npos;
      if (numbered) {
        const std::int64_t k = std::stoll(bare.substr(2));
        EXPECT_EQ(got.answers, k >= 1 && k <= n ? fmt::format("[u:{}]\n", k) : "[]\n") << q;
        EXPECT_EQ(got.read_by_id, 1u) << q;
      } else if (x.starts_with("u:")) {
        EXPECT_EQ(got.answers, x == "u:⟨⟩" ? "[]\n" : fmt::format("[{}]\n", id)) << q;
      } else {
        EXPECT_EQ(got.answers, "[]\n") << q;
      }
    }
  }
  EXPECT_GT(reads, 0u);
}

}  // namespace engine_dbs_id_read_test
