// Property: a statement over many records answers and stores what the same statement does run
// one record at a time, each record as it stands when its turn comes. Two twin stores get the
// same random table `t` (records of small and of large texts, so that a page holds some records
// with their values and some as keys only, over several pages), an index on k, one on k and g
// (whose entries are computed, not read in place) and, drawn per
// seed, events that change another record of the table (through a nested scan), delete one (by
// id or through a nested scan), change one when a record is deleted, and log what every turn saw,
// a grouped view over the table and a field whose VALUE counts the record's writes. Then random
// UPDATE and DELETE statements over the whole table and over a range of it run whole on the first
// store and, on the second, record by record over the ids the table held before the statement
// (a record gone by its turn is passed over). The answers, joined, must be equal and the stores
// equal key for key, and the index on k must answer what a scan does. Last, DEFINE INDEX rebuilds over the first store (its forced UPDATE runs the
// VALUE clause and fires the events) against a plain UPDATE of each record on the second: the
// records, the view and the log must be equal, and the new index must answer what a scan does.
// The seeds and the budget: testing/property_tests.md.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/store_twin.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace engine_dbs_statement_records_property_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace kvs = tolvane::kvs;
namespace test = tolvane::test;

constexpr int kRecords = 130;    // at the start: three pages of fifty
constexpr int kStatements = 6;  // per seed, before the rebuild

using Twin = test::StoreTwin;

std::string answer_form(const Result<Value>& answer) {
  return answer ? tolvane::sql::display(*answer) : "error: " + answer.error().to_string();
}

// The ids of `t` (or of `t:lo..hi`) as record id texts, in key order.
std::vector<std::string> ids_of(Twin& twin, const std::string& what) {
  std::vector<std::string> out;
  const Result<Value> ids = twin.store.last("SELECT VALUE id FROM " + what);
  EXPECT_TRUE(ids.has_value());
  if (!ids) return out;
  if (const auto* list = std::get_if<tolvane::sql::Array>(&ids->variant())) {
    for (const Value& id : list->values) out.push_back(tolvane::sql::display(id));
  }
  return out;
}

bool exists(Twin& twin, const std::string& id) {
  const Result<Value> found = twin.store.last("SELECT VALUE id FROM " + id);
  const auto* list = found ? std::get_if<tolvane::sql::Array>(&found->variant()) : nullptr;
  return list != nullptr && !list->values.empty();
}

// One drawn statement: its form over many records, and the same per record, `{}` standing for the
// record's id.
struct Drawn {
  std::string whole;
  std::string target;  // what the whole form reads: the table or a range of it
  std::string each;    // "<verb> {} <rest>"
};

class Draws {
 public:
  explicit Draws(std::uint64_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }

  std::string schema() {
    // t_k's entries are read where the value lies in the record; t_kg's, of two columns, computed.
    std::string out =
        "CREATE tally:1 SET seen = [] RETURN NONE; DEFINE INDEX t_k ON t FIELDS k; DEFINE INDEX t_kg ON t FIELDS k, g;\n";
    if (chance(80)) {
      out +=
          "DEFINE EVENT touch ON t WHEN $event = 'UPDATE' AND $before.n != $after.n AND $after.k = 1 THEN "
          "(UPDATE t SET m += 1, s = string::concat(s, 'e') WHERE id = $after.to RETURN NONE);\n";
    }
    if (chance(70)) {
      out += chance(50) ? "DEFINE EVENT gone ON t WHEN $event = 'UPDATE' AND $before.n != $after.n AND $after.k = 2 "
                          "THEN (DELETE $after.to);\n"
                        : "DEFINE EVENT gone ON t WHEN $event = 'UPDATE' AND $before.n != $after.n AND $after.k = 2 "
                          "THEN (DELETE t WHERE id = $after.to);\n";
    }
    if (chance(60)) {
      out += "DEFINE EVENT moved ON t WHEN $event = 'DELETE' AND $before.k = 3 THEN "
             "(UPDATE t SET n += 10 WHERE id = $before.to RETURN NONE);\n";
    }
    if (chance(70)) {
      out += "DEFINE EVENT seen ON t WHEN true THEN "
             "(UPDATE tally:1 SET seen += [[$event, $value.id, $before.n, $after.n, $after.m]] RETURN NONE);\n";
    }
    if (chance(60)) {
      out += "DEFINE TABLE tv AS SELECT count() AS c, math::sum(n) AS sn, math::sum(m) AS sm FROM t GROUP BY g;\n";
    }
    if (chance(60)) out += "DEFINE FIELD r ON t VALUE ($value ?? 0) + 1;\n";
    return out;
  }

  std::string records() {
    std::string out;
    for (int i = 1; i <= kRecords; ++i) {
      // A few large texts: a page's values pass its share, and the rest of it is held as keys.
      const std::string s = chance(12) ? "string::repeat('x', 40000)" : "'s'";
      out += fmt::format("CREATE t:{} SET k = {}, n = {}, m = 0, g = {}, to = t:{}, s = {} RETURN NONE;\n", i, below(5),
                         below(20), below(3), 1 + below(kRecords), s);
    }
    return out;
  }

  Drawn statement() {
    const std::string cond = condition();
    std::string target = "t";
    if (chance(25)) {
      const int lo = 1 + below(kRecords);
      target = fmt::format("t:{}..{}", lo, lo + below(60));
    }
    switch (below(4)) {
      case 0:
        return {fmt::format("UPDATE {} SET n += 1 WHERE {} RETURN id, n, m, s", target, cond), target,
                fmt::format("UPDATE {{}} SET n += 1 WHERE {} RETURN id, n, m, s", cond)};
      case 1:
        return {fmt::format("UPDATE {} SET n = n * 2, k = 4 - k WHERE {} RETURN BEFORE", target, cond), target,
                fmt::format("UPDATE {{}} SET n = n * 2, k = 4 - k WHERE {} RETURN BEFORE", cond)};
      case 2:
        return {fmt::format("UPDATE {} SET n += 3 WHERE {} RETURN NONE", target, cond), target,
                fmt::format("UPDATE {{}} SET n += 3 WHERE {} RETURN NONE", cond)};
      default:
        return {fmt::format("DELETE {} WHERE {} RETURN BEFORE", target, cond), target,
                fmt::format("DELETE {{}} WHERE {} RETURN BEFORE", cond)};
    }
  }

 private:
  std::string condition() {
    switch (below(5)) {
      case 0: return "true";
      case 1: return fmt::format("k = {}", below(5));
      case 2: return fmt::format("n > {}", below(20));
      case 3: return fmt::format("g != {}", below(3));
      default: return fmt::format("m >= {}", below(2));
    }
  }

  std::mt19937_64 rng_;
};

std::string with_id(const std::string& each, const std::string& id) {
  return fmt::format(fmt::runtime(each), id);
}

// The answers of the statement run whole, against the answers of each record's run joined.
void expect_same_answer(const Result<Value>& whole, const std::vector<Result<Value>>& single, const std::string& log) {
  if (!whole) {
    // The first failure of a record's run is the whole statement's.
    for (const Result<Value>& s : single) {
      if (!s) {
        EXPECT_EQ(answer_form(whole), answer_form(s)) << log;
        return;
      }
    }
    ADD_FAILURE() << "the whole statement failed alone: " << answer_form(whole) << "\n" << log;
    return;
  }
  tolvane::sql::Array joined;
  for (const Result<Value>& s : single) {
    if (!s) {
      ADD_FAILURE() << "a record's run failed alone: " << answer_form(s) << "\n" << log;
      return;
    }
    if (const auto* list = std::get_if<tolvane::sql::Array>(&s->variant())) {
      for (const Value& row : list->values) joined.values.push_back(row);
    }
  }
  EXPECT_EQ(answer_form(whole), answer_form(Value(std::move(joined)))) << log;
}

TEST(StatementRecordsProperty, AStatementOverManyRecordsDoesWhatItsRecordsOneAtATimeDo) {
  for (const std::uint64_t seed : test::index_property_seeds(20261227, 3)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    test::TempDir dir;
    Twin whole(dir, "whole");
    Twin single(dir, "single");
    Draws draws(seed);
    const std::string setup = draws.schema() + draws.records();
    for (Twin* twin : {&whole, &single}) {
      for (const auto& answer : twin->store.run(setup)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    }
    ASSERT_EQ(whole.pairs(), single.pairs()) << "the twin stores differ before any statement";
    std::string log = setup;
    for (int s = 0; s < kStatements; ++s) {
      const Drawn drawn = draws.statement();
      log += drawn.whole + ";\n";
      const std::vector<std::string> ids = ids_of(single, drawn.target);
      const Result<Value> ours = whole.store.last(drawn.whole + ";");
      std::vector<Result<Value>> theirs;
      for (const std::string& id : ids) {
        if (!exists(single, id)) continue;  // deleted before its turn
        theirs.push_back(single.store.last(with_id(drawn.each, id) + ";"));
        if (!theirs.back()) break;
      }
      expect_same_answer(ours, theirs, fmt::format("statement {}\n{}", s, log));
      ASSERT_EQ(whole.pairs() == single.pairs(), true) << "the stores differ after statement " << s << "\n" << log;
      // Both roads remove a record's old entries: each must leave what a scan answers.
      for (int k = 0; k < 5; ++k) {
        const std::string indexed = fmt::format("SELECT VALUE id FROM t WITH INDEX t_k WHERE k = {}", k);
        const std::string scanned = fmt::format("SELECT VALUE id FROM t WITH NOINDEX WHERE k = {}", k);
        EXPECT_EQ(answer_form(whole.store.last(indexed)), answer_form(whole.store.last(scanned))) << indexed << "\n" << log;
      }
      // The events' log was compared with the stores: it starts afresh for the next statement, so
      // each event rewrites a short log rather than every event's before it.
      for (Twin* twin : {&whole, &single}) {
        ASSERT_TRUE(twin->store.last("UPDATE tally:1 SET seen = [] RETURN NONE;").has_value());
      }
    }
    // The rebuild: DEFINE INDEX over the table, against a plain UPDATE of every record in turn.
    log += "DEFINE INDEX t_n ON t FIELDS n;\n";
    const std::vector<std::string> ids = ids_of(single, "t");
    ASSERT_TRUE(whole.store.last("DEFINE INDEX t_n ON t FIELDS n;").has_value()) << log;
    for (const std::string& id : ids) {
      if (!exists(single, id)) continue;
      ASSERT_TRUE(single.store.last("UPDATE " + id + " RETURN NONE;").has_value()) << log;
    }
    for (const char* read : {"SELECT * FROM t", "SELECT * FROM tally", "SELECT * FROM tv ORDER BY id"}) {
      EXPECT_EQ(answer_form(whole.store.last(read)), answer_form(single.store.last(read))) << read << "\n" << log;
    }
    for (int n = -1; n < 40; n += 3) {
      const std::string indexed = fmt::format("SELECT VALUE id FROM t WITH INDEX t_n WHERE n = {}", n);
      const std::string scanned = fmt::format("SELECT VALUE id FROM t WITH NOINDEX WHERE n = {}", n);
      EXPECT_EQ(answer_form(whole.store.last(indexed)), answer_form(whole.store.last(scanned))) << indexed << "\n" << log;
    }
  }
}

}  // namespace engine_dbs_statement_records_property_test
