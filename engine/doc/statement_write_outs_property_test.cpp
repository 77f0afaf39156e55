// The view groups a statement keeps and its MTREE writers, written out in the middle of the
// statement once they pass their share of its budget: a statement of many records leaves every
// view and index as the same records one statement each do (in a block, so that a failure leaves
// nothing on either side), and each view as its own query. The share is capped small for the test,
// so that a statement of a few dozen records writes out many times; its statements hold 0, 1, a
// share less one, a share, a share more and several shares of records. The records move between
// groups touched before and after a write-out, leave from both ends of a group's extremes, and
// some statements fail on a unique index part way, past a write-out.
//
//   TOLVANE_PROPERTY_SEED=S build/engine/engine_tests --gtest_filter='StatementWriteOutsProperty.*'
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cnf/write_out_share.h"
#include "engine/sql/text/display.h"
#include "testing/query_store.h"

namespace tolvane::test {
namespace engine_doc_statement_write_outs_property_test {

std::uint64_t property_seed(std::uint64_t fallback) {
  const char* s = std::getenv("TOLVANE_PROPERTY_SEED");
  return s ? std::strtoull(s, nullptr, 10) : fallback;
}

std::string shown(const Result<sql::Value>& r) { return r ? sql::display(*r) : "error: " + r.error().to_string(); }

// What the test caps every write-out share at: a few records' worth of groups or of MTREE nodes.
constexpr std::uint64_t kShareCap = 12288;

#define WRITE_OUTS_TREE "DEFINE INDEX t_p ON t FIELDS p MTREE DIMENSION 2 DIST EUCLIDEAN CAPACITY 4;"
#define WRITE_OUTS_VIEWS                                                                                                  \
  "DEFINE TABLE v_mm AS SELECT g, math::min(n) AS lo, math::max(n) AS hi, math::sum(n) AS s, count() AS c FROM t GROUP BY g;" \
  "DEFINE TABLE v_c AS SELECT g, count() AS c FROM t GROUP BY g;"
constexpr const char* kTree = WRITE_OUTS_TREE;
constexpr const char* kViews = WRITE_OUTS_VIEWS;
constexpr const char* kSchema =
    "DEFINE INDEX t_n ON t FIELDS n;"
    "DEFINE INDEX t_u ON t FIELDS u UNIQUE;" WRITE_OUTS_TREE WRITE_OUTS_VIEWS;

// The record of number k: in group g, n and the point p on a lattice (asked for off it, so that no
// two of the nearest lie at one distance), u unique unless `u` is given.
std::string record(int k, int g, int n, int u) {
  return fmt::format("{{ id: {}, k: {}, g: {}, n: {}, u: {}, p: [{}, {}] }}", k, k, g, n, u, k, n);
}

// Everything the two roads must agree on, and each view as its query.
struct Reads {
  std::vector<std::string> same;    // read on both stores
  std::vector<std::string> held;    // each view, read on the bulk store
  std::vector<std::string> fresh;   // its query, on the bulk store
};

Reads reads(std::mt19937_64& rng) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  Reads r;
  r.same = {
      "SELECT * FROM v_mm ORDER BY g",
      "SELECT * FROM v_c ORDER BY g",
      "SELECT * FROM t ORDER BY k",
      fmt::format("SELECT k FROM t WHERE n = {} ORDER BY k", pick(12)),
      fmt::format("SELECT k FROM t WHERE n > {} ORDER BY k", pick(12)),
      fmt::format("SELECT k FROM t WHERE u = {}", pick(200)),
      fmt::format("SELECT k FROM t WHERE p <|3|> [{}.37, {}.11] ORDER BY k", pick(200), pick(12)),
  };
  r.held = {"SELECT g, lo, hi, s, c FROM v_mm ORDER BY g", "SELECT g, c FROM v_c ORDER BY g"};
  r.fresh = {
      "SELECT g, math::min(n) AS lo, math::max(n) AS hi, math::sum(n) AS s, count() AS c FROM t GROUP BY g ORDER BY g",
      "SELECT g, count() AS c FROM t GROUP BY g ORDER BY g"};
  return r;
}

// One statement of many records, and the same records one statement each, in a block.
struct Step {
  std::string bulk;
  std::string single;
};

// One statement creating the records of `list`, one at a time.
std::string creates(const std::string& list) {
  return "FOR $r IN [" + list + "] { INSERT INTO t $r RETURN NONE; }";
}

class Draw {
 public:
  Draw(std::uint64_t seed, int view_share, int tree_share) : rng_(seed), shares_{view_share, tree_share} {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // 0, 1, a share less one, a share, a share more, or several shares of records.
  int count() {
    const int share = shares_[static_cast<std::size_t>(pick(2))];
    const int counts[] = {0, 1, share - 1, share, share + 1, share * (2 + pick(4)) + pick(share)};
    return std::max(0, counts[pick(6)]);
  }

  // The records of numbers [from, from + n), each number at most once.
  std::vector<int> span(int n) {
    std::vector<int> ks;
    const int from = 1 + pick(150);
    for (int k = from; k < from + n; ++k) ks.push_back(k);
    return ks;
  }

  Step step() {
    const int n = count();
    const std::vector<int> ks = span(n);
    Step s;
    const auto block = [&](const std::vector<std::string>& each) {
      std::string text = "BEGIN;";
      for (const std::string& e : each) text += " " + e + ";";
      return text + " COMMIT;";
    };
    std::vector<std::string> each;
    switch (pick(5)) {
      // New records (those already stored fail the statement, as their single INSERT fails the
      // block); some in new groups, some in groups of a few; one may take another's unique value.
      case 0:
      case 1: {
        const int per = 1 + pick(4);
        const int clash = pick(4) == 0 && !ks.empty() ? ks[static_cast<std::size_t>(pick(static_cast<int>(ks.size())))] : -1;
        std::string list;
        for (int k : ks) {
          const std::string r = record(k, k / per, pick(12), k == clash ? 1 + pick(150) : k);
          list += (list.empty() ? "" : ", ") + r;
          each.push_back("INSERT INTO t " + r + " RETURN NONE");
        }
        s.bulk = creates(list);
        break;
      }
      // Records move to other groups, their numbers and points with them.
      case 2: {
        const int by = 1 + pick(3);
        const std::string set = fmt::format("g = g + {}, n = 11 - n, p = [p[0], p[1] + {}]", by, by);
        s.bulk = fmt::format("UPDATE t SET {} WHERE k >= {} AND k < {} RETURN NONE", set, ks.empty() ? 0 : ks.front(),
                             ks.empty() ? 0 : ks.back() + 1);
        for (int k : ks) each.push_back(fmt::format("UPDATE t SET {} WHERE id = t:{} RETURN NONE", set, k));
        break;
      }
      // The extremes leave: a span of the records goes.
      case 3: {
        s.bulk = fmt::format("DELETE t WHERE k >= {} AND k < {} RETURN NONE", ks.empty() ? 0 : ks.front(),
                             ks.empty() ? 0 : ks.back() + 1);
        for (int k : ks) each.push_back(fmt::format("DELETE t:{} RETURN NONE", k));
        break;
      }
      // Unique values taken by another record of the same statement, part way through it.
      default: {
        const int to = pick(3) == 0 ? 1 + pick(150) : -1;
        const std::string set = to < 0 ? "u = u + 1000" : fmt::format("u = IF k = {} {{ {} }} ELSE {{ u + 1000 }}", ks.empty() ? 0 : ks.back(), to);
        s.bulk = fmt::format("UPDATE t SET {} WHERE k >= {} AND k < {} RETURN NONE", set, ks.empty() ? 0 : ks.front(),
                             ks.empty() ? 0 : ks.back() + 1);
        for (int k : ks) each.push_back(fmt::format("UPDATE t SET {} WHERE id = t:{} RETURN NONE", set, k));
        break;
      }
    }
    s.single = block(each);
    return s;
  }

 private:
  std::mt19937_64 rng_;
  int shares_[2];
};

// Whether the statement's answers hold a failure.
bool failed(const std::vector<Result<sql::Value>>& answers) {
  for (const Result<sql::Value>& a : answers)
    if (!a) return true;
  return false;
}

// How many records of new groups one statement of creates takes to write out once under the cap, with `schema`.
int share_in_records(const char* schema) {
  for (int n = 1; n < 200; ++n) {
    QueryStore store;
    (void)store.run(schema);
    std::string list;
    for (int k = 1; k <= n; ++k) list += (k == 1 ? "" : ", ") + record(k, k, k % 12, k);
    const cnf::ScopedWriteOutShareForTests cap(kShareCap);
    (void)store.run(creates(list));
    if (cap.write_outs() > 0) return n;
  }
  return 200;
}

TEST(StatementWriteOutsProperty, ManyRecordsInOneStatementLeaveViewsAndIndexesAsOneStatementEach) {
  // The view groups and the MTREE writer each reach their share at a count of their own.
  const int view_share = share_in_records(kViews);
  const int tree_share = share_in_records(kTree);
  ASSERT_LT(view_share, 40) << "the cap should write out every few records";
  ASSERT_LT(tree_share, 40) << "the cap should write out every few records";
  const std::uint64_t first = property_seed(20261231);
  for (int round = 0; round < 3; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it), shares of {} and {} records", seed, seed,
                             view_share, tree_share));
    Draw draw(seed, view_share, tree_share);
    std::mt19937_64 read_rng(seed ^ 0x5ea5);
    QueryStore bulk;
    QueryStore single;
    (void)bulk.run(kSchema);
    (void)single.run(kSchema);
    const cnf::ScopedWriteOutShareForTests cap(kShareCap);
    std::string log;
    std::uint64_t write_outs_seen = 0;
    for (int step = 0; step < 40; ++step) {
      const Step s = draw.step();
      log += s.bulk + ";\n";
      const std::uint64_t before = cap.write_outs();
      const std::vector<Result<sql::Value>> bulk_answers = bulk.run(s.bulk);
      write_outs_seen += cap.write_outs() - before;
      const std::vector<Result<sql::Value>> single_answers = single.run(s.single);
      ASSERT_EQ(failed(bulk_answers), failed(single_answers))
          << shown_answers(bulk_answers) << "\n" << shown_answers(single_answers) << "\nafter:\n" << log;
      const Reads r = reads(read_rng);
      for (const std::string& q : r.same) ASSERT_EQ(shown(bulk.last(q)), shown(single.last(q))) << q << " after:\n" << log;
      for (std::size_t i = 0; i < r.held.size(); ++i)
        ASSERT_EQ(shown(bulk.last(r.held[i])), shown(bulk.last(r.fresh[i]))) << r.held[i] << " after:\n" << log;
    }
    EXPECT_GT(write_outs_seen, 20u) << "the statements should write out many times";
  }
}

}  // namespace engine_doc_statement_write_outs_property_test
}  // namespace tolvane::test
