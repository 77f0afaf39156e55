// Property: a PARALLEL statement answers and stores exactly what the same statement does in
// sequence: the same rows in the same order, the same first failure, the same records.
// Two twin stores get the same random schema and records: three tables `ta`, `tb`, `tc`, each
// with a plain index on k and a unique index on u, of which (drawn per seed) one feeds a grouped
// view (count, sum, mean, min, max), one has an event counting into `tally:1`, one a field whose
// VALUE counts into `tally:2` (bare, behind a cast, or behind a future computed where the answer
// is made), one whose select permission counts into `tally:6` for record users, and at least one
// has none of these; edge records `likes` between their records, some tables' edges with a DELETE
// event counting into `tally:3`. Then random statements run, each once with PARALLEL on the first
// store and once without on the second, as root or now and then as a record user: CREATE ranges
// (overlapping stored ids now and then), INSERT lists (repeated ids, rows meeting stored records
// through the unique index, ON DUPLICATE KEY UPDATE), UPDATE and DELETE over tables, ids, ranges
// and edges, RELATE, SELECT; their values hold now and then a nested write into `tally:4` behind
// a cast, in a record id's key, in a subquery's LIMIT or START, or in a graph step's condition,
// or a subquery reading what the statement's other documents wrote. After each, the two answers
// must be equal as shown, and the two stores equal key for key and value for value: every
// record, edge, index entry, view record and count. The seeds and the budget:
// testing/property_tests.md.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/iam/types/auth.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/store_twin.h"
#include "testing/random_index_values.h"
#include "testing/temp_dir.h"

namespace engine_dbs_parallel_property_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace kvs = tolvane::kvs;
namespace test = tolvane::test;

constexpr int kTables = 3;
constexpr int kRecords = 150;    // per table at the start
constexpr int kEdges = 60;       // at the start
constexpr int kStatements = 12;  // per seed

const char* table_name(int t) {
  static const char* names[] = {"ta", "tb", "tc"};
  return names[t];
}

using Twin = test::StoreTwin;

std::string printable(const kvs::Key& k) {
  std::string out;
  for (std::uint8_t c : k) {
    out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02x}", c);
  }
  return out;
}

// The answer as shown: the rows in their order, or the failure's text.
std::string answer_form(const Result<Value>& answer) {
  return answer ? tolvane::sql::display(*answer) : "error: " + answer.error().to_string();
}

class Draws {
 public:
  explicit Draws(std::uint64_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return below(100) < percent; }

  // The schema: indexes on every table, and the view, the event and the counting field on tables
  // drawn for them, one table left plain.
  std::string schema() {
    const int plain = below(kTables);
    auto other = [&] { return (plain + 1 + below(kTables - 1)) % kTables; };
    std::string out = "CREATE tally:1, tally:2, tally:3, tally:4, tally:6 SET n = 0 RETURN NONE;\n";
    // Record users may do anything, but judging a select permission of one table writes.
    const int judged = other();
    for (int t = 0; t < kTables; ++t) {
      out += t == judged ? fmt::format("DEFINE TABLE {} PERMISSIONS FOR select WHERE (UPDATE tally:6 SET n += 1 "
                                       "RETURN NONE) = [] FOR create, update, delete FULL;\n",
                                       table_name(t))
                         : fmt::format("DEFINE TABLE {} PERMISSIONS FULL;\n", table_name(t));
    }
    out += "DEFINE TABLE likes PERMISSIONS FULL; DEFINE TABLE tally PERMISSIONS FULL;\n";
    for (int t = 0; t < kTables; ++t) {
      out += fmt::format("DEFINE INDEX {0}_k ON {0} FIELDS k; DEFINE INDEX {0}_u ON {0} FIELDS u UNIQUE;\n",
                         table_name(t));
    }
    out += fmt::format(
        "DEFINE TABLE grouped AS SELECT count() AS c, math::sum(v) AS s, math::mean(v) AS m, math::min(v) AS lo, "
        "math::max(v) AS hi FROM {} GROUP BY g;\n",
        table_name(other()));
    out += fmt::format("DEFINE EVENT counted ON {} WHEN true THEN (UPDATE tally:1 SET n += 1);\n", table_name(other()));
    switch (below(4)) {
      case 0:
        out += fmt::format("DEFINE FIELD seen ON {} VALUE (UPDATE tally:2 SET n += 1 RETURN NONE) ?? true;\n",
                           table_name(other()));
        break;
      case 1:
        out += fmt::format("DEFINE FIELD seen ON {} VALUE <string> (UPDATE tally:2 SET n += 1 RETURN NONE);\n",
                           table_name(other()));
        break;
      case 2:
        out += fmt::format(
            "DEFINE FIELD seen ON {} VALUE <future> {{ UPDATE tally:2 SET n += 1 RETURN NONE; RETURN true; }};\n",
            table_name(other()));
        break;
      default: break;
    }
    if (chance(50)) out += "DEFINE EVENT unlinked ON likes WHEN $event = 'DELETE' THEN (UPDATE tally:3 SET n += 1);\n";
    return out;
  }

  // The records of every table and the edges between them, hubs holding most edges so that an
  // edge is reached from both of its ends.
  std::string records() {
    std::string out;
    for (int t = 0; t < kTables; ++t) {
      std::string rows;
      for (int i = 1; i <= kRecords; ++i) rows += (rows.empty() ? "" : ", ") + row(i, fresh_u());
      out += fmt::format("INSERT INTO {} [{}] RETURN NONE;\n", table_name(t), rows);
    }
    for (int e = 0; e < kEdges; ++e) out += relate();
    return out;
  }

  // One random statement, without PARALLEL and without its closing semicolon.
  std::string statement() {
    switch (below(10)) {
      case 0: return create_range();
      case 1:
      case 2: return insert();
      case 3:
      case 4: return update();
      case 5: return update_edges();
      case 6: return delete_();
      case 7: return delete_edges();
      case 8: return select();
      default: return relate_many();
    }
  }

 private:
  std::string table() { return table_name(below(kTables)); }
  std::string hub() { return fmt::format("{}:{}", table(), between(1, 4)); }
  int fresh_u() { return next_u_++; }
  int fresh_id() { return next_id_++; }
  int stored_u() { return between(1, next_u_ - 1); }

  std::string row(int id, int u) {
    return fmt::format("{{ id: {}, k: {}, u: {}, v: {}, g: {}, n: 0 }}", id, below(10), u, between(-5, 20), below(4));
  }

  std::string relate() {
    return fmt::format("RELATE {}->likes:{}->{} SET n = 0 RETURN NONE;\n", hub(), fresh_edge(), hub());
  }
  int fresh_edge() { return next_edge_++; }

  std::string create_range() {
    // Now and then over stored ids, which fails the statement as a whole.
    const int from = chance(25) ? between(1, kRecords) : fresh_id();
    const int count = between(40, 150);
    if (from >= 1000) next_id_ += count;
    return fmt::format("CREATE |{}:{}..{}| SET k = {}, v = {}, g = {}, n = 0 RETURN id, g", table(), from,
                       from + count - 1, below(10), between(-5, 20), below(4));
  }

  std::string insert() {
    std::vector<std::string> rows;
    const int count = between(30, 120);
    for (int i = 0; i < count; ++i) {
      const int kind = below(10);
      if (kind < 4) {
        rows.push_back(row(fresh_id(), fresh_u()));
      } else if (kind < 6 && !rows.empty()) {
        rows.push_back(rows[below(static_cast<int>(rows.size()))]);  // a repeated row
      } else if (kind < 8) {
        rows.push_back(row(fresh_id(), stored_u()));  // meets a stored record through the unique index
      } else {
        rows.push_back(row(between(1, kRecords), fresh_u()));  // a stored id
      }
    }
    std::string list;
    for (const std::string& r : rows) list += (list.empty() ? "" : ", ") + r;
    const char* update = chance(60) ? " ON DUPLICATE KEY UPDATE n += 1, v += 2" : "";
    return fmt::format("INSERT INTO {} [{}]{} RETURN id, n, v", table(), list, update);
  }

  // A value whose computing writes what every document shares, or reads what the others wrote.
  std::string shared_value() {
    const char* nested = "UPDATE tally:4 SET n += 1, seen = (SELECT count() FROM likes GROUP ALL) RETURN NONE";
    switch (below(7)) {
      case 0: return fmt::format("<string> ({})", nested);
      case 1: return fmt::format("key:[({})]", nested);
      case 2: return fmt::format("(SELECT VALUE n FROM tally:4 LIMIT array::len(({})) + 1)", nested);
      case 3: return fmt::format("(SELECT VALUE n FROM tally:4 START array::len(({})))", nested);
      case 4: return fmt::format("->(likes WHERE ({}) = [])", nested);
      case 5: return fmt::format("(SELECT VALUE id FROM {} WHERE n > 0 LIMIT 5)", table());
      default: return "(SELECT VALUE n FROM tally:4)";
    }
  }

  std::string assignment() {
    switch (below(5)) {
      case 4: return "x = " + shared_value();
      case 0: return "n += 1";
      case 1: return fmt::format("v += {}", between(-3, 3));
      case 2: return fmt::format("g = {}", below(4));
      default: return chance(30) ? fmt::format("u = {}", fresh_u()) : fmt::format("k = {}", below(10));
    }
  }

  std::string targets() {
    const std::string tb = table();
    switch (below(4)) {
      case 0: return tb;
      case 1: {
        const int from = between(1, kRecords);
        return fmt::format("{}:{}..{}", tb, from, from + between(20, 120));
      }
      case 2: {
        std::string ids;
        for (int i = 0, n = between(20, 60); i < n; ++i) {
          ids += fmt::format("{}{}:{}", ids.empty() ? "" : ", ", tb, between(1, kRecords));
        }
        return ids;
      }
      default: return fmt::format("{}, {}:{}..{}", tb, tb, between(1, 50), between(60, 150));
    }
  }

  std::string where() { return chance(40) ? fmt::format(" WHERE k < {}", between(2, 9)) : ""; }

  std::string update() {
    return fmt::format("UPDATE {} SET {}, {}{} RETURN id, n, v, g, x", targets(), assignment(), assignment(), where());
  }

  std::string edges() {
    static const char* arrows[] = {"->", "<-", "<->"};
    std::string out;
    for (int i = 0, n = between(2, 5); i < n; ++i) {
      out += fmt::format("{}{}{}likes", out.empty() ? "" : ", ", hub(), arrows[below(3)]);
    }
    return out;
  }

  std::string update_edges() { return fmt::format("UPDATE {} SET n += 1 RETURN id, n", edges()); }

  std::string delete_() {
    if (chance(30)) {
      // The records at the ends of edges, with their edges.
      std::string ids;
      for (int i = 0, n = between(2, 6); i < n; ++i) ids += (ids.empty() ? "" : ", ") + hub();
      return fmt::format("DELETE {} RETURN BEFORE", ids);
    }
    return fmt::format("DELETE {}{} RETURN BEFORE", targets(), where());
  }

  std::string select() {
    return fmt::format("SELECT id, n, seen, {} AS x FROM {}{}", shared_value(), targets(), where());
  }

  std::string delete_edges() { return fmt::format("DELETE {} RETURN BEFORE", edges()); }

  std::string relate_many() {
    // Several RELATE statements first, then one PARALLEL statement over what they made.
    std::string out;
    for (int i = 0, n = between(5, 20); i < n; ++i) out += relate();
    return out + fmt::format("UPDATE likes SET n += 1 RETURN id, n");
  }

  std::mt19937_64 rng_;
  int next_u_ = 1;
  int next_id_ = 1000;
  int next_edge_ = 1;
};

TEST(ParallelProperty, ParallelStatementsAnswerAndStoreWhatTheirSequencesDo) {
  for (const std::uint64_t seed : test::index_property_seeds(20261218, 2)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    test::TempDir dir;
    Twin parallel(dir, "parallel");
    Twin sequential(dir, "sequential");
    Draws draws(seed);
    const std::string setup = draws.schema() + draws.records();
    for (Twin* twin : {&parallel, &sequential}) {
      for (const auto& answer : twin->store.run(setup)) ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    }
    ASSERT_EQ(parallel.pairs(), sequential.pairs()) << "the twin stores differ before any statement";
    std::string log = setup;
    for (int s = 0; s < kStatements; ++s) {
      const std::string text = draws.statement();
      const bool as_user = draws.chance(25);
      log += (as_user ? "-- as a record user\n" : "") + text + " PARALLEL;\n";
      const auto run = [&](Twin& twin, const std::string& t) {
        return as_user ? twin.store.run_as(t, test::web_record_user()) : twin.store.run(t);
      };
      const auto ours = run(parallel, text + " PARALLEL;");
      const auto theirs = run(sequential, text + ";");
      ASSERT_EQ(ours.size(), theirs.size());
      for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(answer_form(ours[i]), answer_form(theirs[i])) << "statement " << s << " answer " << i << "\n" << log;
      }
      const auto left = parallel.pairs();
      const auto right = sequential.pairs();
      if (left != right) {
        std::size_t at = 0;
        while (at < left.size() && at < right.size() && left[at] == right[at]) ++at;
        const std::string first_left = at < left.size() ? printable(left[at].first) : "(end)";
        const std::string first_right = at < right.size() ? printable(right[at].first) : "(end)";
        FAIL() << "the stores differ after statement " << s << " at key " << at << ": PARALLEL " << first_left
               << " in sequence " << first_right << "\n"
               << log;
      }
    }
  }
}

}  // namespace engine_dbs_parallel_property_test
