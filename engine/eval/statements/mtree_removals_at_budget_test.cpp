// Removals from an MTREE index answer at a small budget as its insertions do: a statement that
// takes many records out of the tree (a DELETE of most of a table, an UPDATE that moves every
// vector, a FOR of single DELETEs) writes out what it holds as it passes its share, and the tree
// it leaves answers every nearest-neighbour search as a scan of the records left does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/err/within_memory.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"

namespace tolvane::eval {
namespace engine_eval_statements_mtree_removals_at_budget_test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

using Point = std::array<double, 3>;

// Points of three coordinates of four decimals in [0, 100): no two searches below meet ties.
std::vector<Point> points(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> coordinate(0, 999999);
  std::vector<Point> out(count);
  for (Point& p : out) {
    for (double& c : p) c = coordinate(rng) / 10000.0;
  }
  return out;
}

std::string point_text(const Point& p) { return fmt::format("[{:.4f}, {:.4f}, {:.4f}]", p[0], p[1], p[2]); }

// The table doc under the index mt of `capacity`, with records doc:1 to doc:N, each with vec, its
// point, and m, m4 and m80, its number modulo 10, 4 and 80; written a few hundred to a statement at the process budget.
std::string fill(const std::vector<Point>& at, int capacity) {
  std::string text = fmt::format("DEFINE INDEX mt ON doc FIELDS vec MTREE DIMENSION 3 DIST EUCLIDEAN CAPACITY {};\n", capacity);
  for (std::size_t first = 0; first < at.size(); first += 250) {
    text += "INSERT INTO doc [";
    for (std::size_t i = first; i < std::min(at.size(), first + 250); ++i) {
      text += fmt::format("{}{{ id: {}, vec: {}, m: {}, m4: {}, m80: {} }}", i == first ? "" : ", ", i + 1,
                          point_text(at[i]), (i + 1) % 10, (i + 1) % 4, (i + 1) % 80);
    }
    text += "] RETURN NONE;\n";
  }
  return text;
}

Result<sql::Value> at_budget(test::QueryStore& store, std::uint64_t budget, const std::string& text) {
  return err::within_budget(budget, [&] { return store.last(text); });
}

// The ids of the k records of `left` (id to point, none where removed) nearest to `q`, in order.
std::vector<std::int64_t> nearest(const std::vector<std::optional<Point>>& left, const Point& q, std::size_t k) {
  std::vector<std::pair<double, std::int64_t>> all;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!left[i]) continue;
    double d = 0;
    for (std::size_t c = 0; c < 3; ++c) d += ((*left[i])[c] - q[c]) * ((*left[i])[c] - q[c]);
    all.emplace_back(std::sqrt(d), static_cast<std::int64_t>(i + 1));
  }
  std::sort(all.begin(), all.end());
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < std::min(k, all.size()); ++i) ids.push_back(all[i].second);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Every search of a few drawn points, k from 1 to 12, answers the records a scan of `left` finds,
// and the table holds as many records as `left`.
void expect_searches_as_scan(test::QueryStore& store, const std::vector<std::optional<Point>>& left,
                             const std::string& what) {
  const std::size_t kept = static_cast<std::size_t>(std::count_if(left.begin(), left.end(), [](auto& p) { return p.has_value(); }));
  const Result<sql::Value> counted = store.last("RETURN count(SELECT id FROM doc)");
  ASSERT_TRUE(counted.has_value()) << what;
  EXPECT_EQ(sql::display(*counted), std::to_string(kept)) << what;
  const std::vector<Point> queries = points(24, 77);
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const std::size_t k = 1 + i % 12;
    const Result<sql::Value> found = store.last(fmt::format(
        "RETURN array::sort(SELECT VALUE meta::id(id) FROM doc WHERE vec <|{}|> {})", k, point_text(queries[i])));
    ASSERT_TRUE(found.has_value()) << what << ": " << found.error().to_string();
    std::string want = "[";
    const std::vector<std::int64_t> ids = nearest(left, queries[i], k);
    for (std::size_t j = 0; j < ids.size(); ++j) want += (j == 0 ? "" : ", ") + std::to_string(ids[j]);
    want += "]";
    EXPECT_EQ(sql::display(*found), want) << what << ": search " << i << " of " << k;
  }
}

struct Case {
  std::string what;
  std::size_t records;
  int capacity;
  std::uint64_t budget;
  // The statements run at the budget, each under an account of its own, and what they leave of
  // the records (by index, id minus one).
  std::function<std::vector<std::string>(std::vector<std::optional<Point>>&)> removals;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"DELETE WHERE of nine in ten of 700", 700, 4, kMiB, [](std::vector<std::optional<Point>>& left) {
                   for (std::size_t i = 0; i < left.size(); ++i)
                     if ((i + 1) % 10 != 0) left[i].reset();
                   return std::vector<std::string>{"DELETE doc WHERE m != 0 RETURN NONE"};
                 }});
  all.push_back({"150 removals from 700 in one DELETE", 700, 4, kMiB, [](std::vector<std::optional<Point>>& left) {
                   for (std::size_t i = 0; i < 150; ++i) left[i * 4].reset();
                   return std::vector<std::string>{"DELETE doc WHERE m4 = 1 AND id < doc:600 RETURN NONE"};
                 }});
  all.push_back({"50 removals from 4,000 in one DELETE", 4000, 4, kMiB, [](std::vector<std::optional<Point>>& left) {
                   for (std::size_t i = 0; i < 50; ++i) left[i * 80].reset();
                   return std::vector<std::string>{"DELETE doc WHERE m80 = 1 RETURN NONE"};
                 }});
  all.push_back({"an UPDATE moving every vector of 700", 700, 4, kMiB, [](std::vector<std::optional<Point>>& left) {
                   for (auto& p : left) (*p)[2] = 100.0 - (*p)[2];
                   return std::vector<std::string>{"UPDATE doc SET vec = [vec[0], vec[1], 100 - vec[2]] RETURN NONE"};
                 }});
  all.push_back({"a FOR of single DELETEs of nine in ten of 700", 700, 4, kMiB,
                 [](std::vector<std::optional<Point>>& left) {
                   for (std::size_t i = 0; i < left.size(); ++i)
                     if ((i + 1) % 10 != 0) left[i].reset();
                   return std::vector<std::string>{
                       "FOR $i IN (SELECT VALUE id FROM doc WHERE m != 0) { DELETE $i RETURN NONE; }"};
                 }});
  return all;
}

TEST(MTreeRemovalsAtBudget, EachCaseAnswersAndLeavesTheTreeOfTheRecordsLeft) {
  for (const Case& c : cases()) {
    test::QueryStore store;
    const std::vector<Point> at = points(c.records, 5 + c.records);
    for (const Result<sql::Value>& r : store.run(fill(at, c.capacity))) {
      ASSERT_TRUE(r.has_value()) << c.what << ": setting up: " << r.error().to_string();
    }
    std::vector<std::optional<Point>> left(at.begin(), at.end());
    bool answered = true;
    for (const std::string& text : c.removals(left)) {
      const Result<sql::Value> r = at_budget(store, c.budget, text);
      if (!r) {
        ADD_FAILURE() << c.what << ": " << text << ": " << r.error().to_string();
        answered = false;
        break;
      }
    }
    if (answered) expect_searches_as_scan(store, left, c.what);
  }
}

}  // namespace engine_eval_statements_mtree_removals_at_budget_test
}  // namespace tolvane::eval
