// Property: a PARALLEL statement answers and stores what the same statement does in sequence.
// Two twin stores get the same random schema and records: three tables `ta`, `tb`, `tc`, each
// with a plain index on k and a unique index on u, of which (drawn per seed) one feeds a grouped
// view (count, sum, mean, min, max), one has an event counting into `tally:1`, one a field whose
// VALUE counts into `tally:2`, and at least one has none of these; edge records `likes` between
// their records, some tables' edges with a DELETE event counting into `tally:3`. Then random
// statements run, each once with PARALLEL on the first store and once without on the second:
// CREATE ranges (overlapping stored ids now and then), INSERT lists (repeated ids, rows meeting
// stored records through the unique index, ON DUPLICATE KEY UPDATE), UPDATE and DELETE over
// tables, ids, ranges and edges, RELATE. After each, the two answers must be equal up to the
// order of rows (errors by their reason, the names in them aside), and the two stores equal key
// for key and value for value: every record, edge, index entry, view record and count.
//
// The statements are drawn so that any order of their items gives the same outcome (the same
// increments, fresh unique values for new rows), so the sequential run is the one to match. Each
// statement covers tens to hundreds of records, enough to keep the workers of a PARALLEL
// statement busy at the same time. The seeds and the budget: testing/property_tests.md.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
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

// One store and its key space.
struct Twin {
  explicit Twin(test::TempDir& dir, const char* name)
      : db(kvs::rocksdb::Db::open(dir.sub(name)).value()), store(db) {}

  // Every key and value, in key order, as one comparable list.
  std::vector<std::pair<kvs::Key, kvs::Val>> pairs() const {
    std::vector<std::pair<kvs::Key, kvs::Val>> out;
    auto tx = kvs::Transaction::begin(db, false).value();
    auto each = [&](kvs::KeyRef k, kvs::ValRef v) -> Result<void> {
      out.emplace_back(kvs::Key(k.begin(), k.end()), kvs::Val(v.begin(), v.end()));
      return {};
    };
    const kvs::RangeCursor all{kvs::Key{0x00}, kvs::Key(8, 0xFF)};
    EXPECT_TRUE(tx.scan_in_place(all, kvs::Transaction::kNoLimit, each).has_value());
    (void)tx.cancel();
    return out;
  }

  std::shared_ptr<kvs::rocksdb::Db> db;
  test::QueryStore store;
};

std::string printable(const kvs::Key& k) {
  std::string out;
  for (std::uint8_t c : k) {
    out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02x}", c);
  }
  return out;
}

// The answer up to the order of its rows; an error by its reason, the names and values it quotes
// aside (a PARALLEL statement may meet another of its failing records first).
std::string answer_form(const Result<Value>& answer) {
  if (!answer) {
    static const std::regex quoted("`[^`]*`");
    static const std::regex contains("contains .*, with");
    std::string text = std::regex_replace(answer.error().to_string(), quoted, "`_`");
    return "error: " + std::regex_replace(text, contains, "contains _, with");
  }
  const auto* rows = std::get_if<tolvane::sql::Array>(&answer->variant());
  if (rows == nullptr) return tolvane::sql::display(*answer);
  std::vector<std::string> shown;
  for (const Value& v : rows->values) shown.push_back(tolvane::sql::display(v));
  std::sort(shown.begin(), shown.end());
  std::string out = "[";
  for (const std::string& s : shown) out += s + "; ";
  return out + "]";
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
    std::string out = "CREATE tally:1, tally:2, tally:3 SET n = 0 RETURN NONE;\n";
    for (int t = 0; t < kTables; ++t) {
      out += fmt::format("DEFINE INDEX {0}_k ON {0} FIELDS k; DEFINE INDEX {0}_u ON {0} FIELDS u UNIQUE;\n",
                         table_name(t));
    }
    out += fmt::format(
        "DEFINE TABLE grouped AS SELECT count() AS c, math::sum(v) AS s, math::mean(v) AS m, math::min(v) AS lo, "
        "math::max(v) AS hi FROM {} GROUP BY g;\n",
        table_name(other()));
    out += fmt::format("DEFINE EVENT counted ON {} WHEN true THEN (UPDATE tally:1 SET n += 1);\n", table_name(other()));
    if (chance(60)) {
      out += fmt::format("DEFINE FIELD seen ON {} VALUE (UPDATE tally:2 SET n += 1 RETURN NONE) ?? true;\n",
                         table_name(other()));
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
    switch (below(9)) {
      case 0: return create_range();
      case 1:
      case 2: return insert();
      case 3:
      case 4: return update();
      case 5: return update_edges();
      case 6: return delete_();
      case 7: return delete_edges();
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

  std::string assignment() {
    switch (below(4)) {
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
    return fmt::format("UPDATE {} SET {}, {}{} RETURN id, n, v, g", targets(), assignment(), assignment(), where());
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
      log += text + " PARALLEL;\n";
      const auto ours = parallel.store.run(text + " PARALLEL;");
      const auto theirs = sequential.store.run(text + ";");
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
