// Every road at a small budget answers as at the default one: twin stores take the same seeded
// statements, one with each statement under an account of 1 MiB (whose record bound is a sixth
// of it), the other at the process budget. The records drawn reach that bound; the statements
// take every road through them: CREATE, INSERT, UPDATE and DELETE with each RETURN form, fields
// with ASSERT and VALUE clauses, an event writing a log, a view fed by the table, plain and
// full-text indexes, a live query of another session, SELECTs through scans and indexes, INFO,
// ANALYZE and whole-table removals. Each answer (and the last notification each live query is
// told) must be the same on both; a failure names its seed and prints the statements run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/dbs/response.h"
#include "engine/err/within_memory.h"
#include "engine/iam/session.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/text/display.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace tolvane::eval {
namespace engine_eval_statements_budget_roads_property_test {

constexpr std::uint64_t kSmallBudget = std::uint64_t{1} << 20;
// The most one record may take at the small budget (a sixth of it), less room for its other fields.
constexpr std::size_t kLongestText = (kSmallBudget / 6) - 2048;

// The text with every uuid (a live query's id, listed by INFO) as one word: the twins' differ.
std::string without_ids(const std::string& text) {
  static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  return std::regex_replace(text, kUuid, "<uuid>");
}

// A store and its notifications, as an embedded user opens it.
struct Twin {
  test::TempDir dir;
  std::shared_ptr<kvs::rocksdb::Db> db;
  std::shared_ptr<dbs::Datastore> ds;
  std::optional<dbs::NotificationReceiver> told;

  Twin() {
    db = kvs::rocksdb::Db::open(dir.sub("db")).value();
    ds = std::make_shared<dbs::Datastore>(db);
    ds->with_notifications();
    told = ds->notifications();
  }

  static iam::Session session(std::string id) {
    iam::Session s;
    s.ns = "test";
    s.db = "test";
    s.realtime = true;
    s.id = std::move(id);
    return s;
  }

  // The answers of `text`, as texts; under an account of `budget` bytes when one is given.
  std::vector<std::string> run(const std::string& text, std::optional<std::uint64_t> budget, const char* who = "writer") {
    const auto go = [&]() -> Result<std::vector<std::string>> {
      auto out = ds->execute(text, session(who), std::nullopt);
      if (!out) return std::vector<std::string>{"failed: " + out.error().to_string()};
      std::vector<std::string> shown;
      for (const auto& r : *out) {
        if (r.query_type == dbs::QueryType::Live) {
          shown.push_back(r.result ? "a live query" : "error: " + r.result.error().to_string());
          continue;
        }
        shown.push_back(without_ids(r.result ? sql::display(*r.result) : "error: " + r.result.error().to_string()));
      }
      return shown;
    };
    if (budget) return err::within_budget(*budget, go).value();
    return go().value();
  }

  // The last notification told since the previous call, as "action record" (empty for none).
  std::string last_told() {
    std::string last;
    for (auto n = told->try_recv(); n; n = told->try_recv()) {
      last = std::to_string(static_cast<int>(n->action)) + " " + sql::display(n->result);
    }
    return last;
  }
};

// Draws the statements of one round.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // A text length: mostly small, often large, sometimes right at the bound.
  std::size_t length() {
    switch (below(4)) {
      case 0: return 1 + below(200);
      case 1: return 1000 + below(20000);
      case 2: return kLongestText / 2 + below(kLongestText / 2);
      default: return kLongestText - below(64);
    }
  }
  std::string text(std::size_t most = kLongestText) {
    return "string::repeat('" + std::string(1, static_cast<char>('a' + below(4))) + "', " +
           std::to_string(std::min(length(), most)) + ")";
  }
  std::string id() { return "r:" + std::to_string(1 + below(6)); }
  std::string words() {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta"};
    return std::string("'") + kWords[below(4)] + " " + kWords[below(4)] + "'";
  }
  std::string output() {
    static const char* const kForms[] = {" RETURN NONE", " RETURN BEFORE", " RETURN AFTER", " RETURN DIFF",
                                         " RETURN NULL", " RETURN n, string::len(v) AS l", ""};
    return kForms[below(7)];
  }

  std::string statement() {
    switch (below(16)) {
      case 0:
      case 1: return "CREATE " + id() + " SET v = " + text() + ", n = " + std::to_string(below(3)) + ", w = " + words() + output();
      case 2: return "INSERT INTO r { id: " + std::to_string(1 + below(6)) + ", v: " + text() + ", n: 1 }" + output();
      case 3:
      case 4: return "UPDATE " + id() + " SET v = " + text() + output();
      case 5: return "UPDATE " + id() + " SET n = " + std::to_string(below(3)) + ", w = " + words() + output();
      case 6: return "UPDATE " + id() + " MERGE { v: " + text() + " }" + output();
      case 7: return "DELETE " + id() + (below(2) ? " RETURN BEFORE" : "");
      case 8: return "SELECT id, n, string::len(v) AS l FROM r ORDER BY id";
      case 9: return "SELECT VALUE id FROM r WHERE n = " + std::to_string(below(3)) + " ORDER BY id";
      case 10: return "SELECT VALUE id FROM r WHERE w @@ 'alpha' ORDER BY id";
      case 11: return "SELECT n, c FROM by_n ORDER BY n";
      case 12: return "RETURN [array::len(SELECT id FROM log), (SELECT count() FROM r GROUP ALL)]";
      case 13: return below(2) ? "INFO FOR TABLE r" : "INFO FOR DB";
      case 14: return "ANALYZE INDEX r_w ON r";
      default: return below(2) ? "DELETE r" : "UPDATE r SET n = 2 RETURN NONE";
    }
  }

 private:
  std::mt19937_64 rng_;
};

const char* const kSchema =
    "DEFINE TABLE r SCHEMALESS;"
    "DEFINE FIELD v ON r TYPE option<string> ASSERT $value = NONE OR string::len($value) > 0;"
    "DEFINE FIELD n ON r VALUE $value OR 0;"
    "DEFINE INDEX r_n ON r FIELDS n;"
    "DEFINE ANALYZER words TOKENIZERS blank;"
    "DEFINE INDEX r_w ON r FIELDS w SEARCH ANALYZER words BM25;"
    "DEFINE TABLE log SCHEMALESS;"
    "DEFINE EVENT touched ON r WHEN $event = 'UPDATE' THEN (CREATE log SET at = $after.id, n = $after.n);"
    "DEFINE TABLE by_n AS SELECT count() AS c, n FROM r GROUP BY n;";

TEST(BudgetRoadsProperty, EveryRoadAnswersAtOneMebibyteAsAtTheDefaultBudget) {
  for (const std::uint64_t seed : test::index_property_seeds(151, 2)) {
    Draw draw(seed);
    Twin small;
    Twin whole;
    std::ostringstream ran;
    for (Twin* t : {&small, &whole}) {
      t->run(kSchema, std::nullopt);
      ASSERT_EQ(t->run("LIVE SELECT * FROM r", std::nullopt, "reader"), std::vector<std::string>{"a live query"});
    }
    for (int step = 0; step < 40; ++step) {
      // Now and then the whole table goes and comes back, with its schema.
      const std::string text = step == 30 ? std::string("REMOVE TABLE r; ") + kSchema : draw.statement();
      ran << text << ";\n";
      const std::vector<std::string> at_small = small.run(text, kSmallBudget);
      const std::vector<std::string> at_whole = whole.run(text, std::nullopt);
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
      ASSERT_EQ(small.last_told(), whole.last_told()) << "seed " << seed << ", step " << step << ", after:\n"
                                                      << ran.str();
    }
  }
}

}  // namespace engine_eval_statements_budget_roads_property_test
}  // namespace tolvane::eval
