// Grouped views of every aggregate a view keeps, under random writes of one record and of many,
// some cancelled: after each write every view holds what its own query answers run afresh over
// the source table. The writes take extremes away often (records leave from both ends of a group,
// equal values are common), so each min and max is found again many times.
//
//   TOLVANE_PROPERTY_SEED=S build/engine/engine_tests --gtest_filter='TableViewsProperty.*'
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "engine/sql/text/display.h"
#include "testing/query_store.h"

namespace tolvane::test {
namespace engine_doc_table_views_property_test {

int property_rounds() {
  const char* r = std::getenv("TOLVANE_PROPERTY_ROUNDS");
  const int n = r ? std::atoi(r) : 1;
  return n > 0 ? n : 1;
}

std::uint64_t property_seed(std::uint64_t fallback) {
  const char* s = std::getenv("TOLVANE_PROPERTY_SEED");
  return s ? std::strtoull(s, nullptr, 10) : fallback;
}

std::string shown(const Result<sql::Value>& r) { return r ? sql::display(*r) : "error: " + r.error().to_string(); }

struct View {
  const char* name;
  const char* fields;  // the projection after the group fields
  const char* group;   // the GROUP BY fields, also projected and ordered by
  const char* where;   // "" or a WHERE clause
};

constexpr const char* kAggregates =
    "count() AS k, math::sum(n) AS total, math::mean(n) AS avg, math::min(n) AS lo, math::max(n) AS hi, "
    "time::min(d) AS first, time::max(d) AS last";

const View kViews[] = {
    {"by_g", kAggregates, "g", ""},
    {"by_gh", kAggregates, "g, h", " WHERE n > 2"},
};

std::string view_query(const View& v, bool for_definition) {
  const std::string text = fmt::format("SELECT {}, {} FROM t{} GROUP BY {}", v.group, v.fields, v.where, v.group);
  // The fresh answer in the view's order (by the group's values), without the view's ids.
  return for_definition ? text : fmt::format("{} ORDER BY {}", text, v.group);
}

std::string view_read(const View& v) {
  const std::string head = fmt::format("{}, ", v.group);
  std::string names;
  for (const char* f : {"k", "total", "avg", "lo", "hi", "first", "last"}) {
    if (std::string(v.fields).find(fmt::format(" AS {}", f)) != std::string::npos) names += fmt::format(", {}", f);
  }
  return fmt::format("SELECT {}{} FROM {} ORDER BY {}", head, names.substr(2), v.name, v.group);
}

TEST(TableViewsProperty, EveryViewHoldsItsQueryRunAfreshAfterEveryWrite) {
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261228);
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const auto record = [&](int id) {
      return fmt::format("t:{} SET g = {}, h = {}, n = {}, d = d'2024-01-{:02}T00:00:{:02}Z'", id, pick(3), pick(2),
                         pick(9) - 2, 1 + pick(5), pick(3));
    };
    QueryStore store;
    // Some records before the views, which their definitions take in; the rest after.
    std::string fill;
    for (int id = 0; id < 12; ++id) fill += "CREATE " + record(id) + ";";
    ASSERT_EQ(shown(store.last(fill)).rfind("error", 0), std::string::npos);
    for (const View& v : kViews) {
      const auto defined = store.last(fmt::format("DEFINE TABLE {} AS {}", v.name, view_query(v, true)));
      ASSERT_TRUE(defined.has_value()) << defined.error().to_string();
    }
    std::string log;
    for (int step = 0; step < 60; ++step) {
      std::string write;
      const int id = pick(30);
      switch (pick(8)) {
        case 0:
        case 1: write = "CREATE " + record(id); break;
        case 2: write = "UPSERT " + record(id); break;
        case 3: write = fmt::format("UPDATE t SET n = {} WHERE id = t:{}", pick(9) - 2, id); break;
        case 4: write = fmt::format("DELETE t:{}", id); break;
        case 5: write = fmt::format("DELETE t WHERE n {} {}", pick(2) ? "<=" : ">=", pick(9) - 2); break;
        case 6: write = fmt::format("UPDATE t SET n += {}, g = {} WHERE g = {}", pick(3) - 1, pick(3), pick(3)); break;
        default: write = fmt::format("BEGIN; UPDATE t SET n = 0 WHERE g = {}; DELETE t:{}; CANCEL", pick(3), id); break;
      }
      (void)store.run(write);  // a CREATE of a stored id fails, which changes nothing
      log += write + ";\n";
      for (const View& v : kViews) {
        const std::string held = shown(store.last(view_read(v)));
        const std::string fresh = shown(store.last(view_query(v, false)));
        ASSERT_EQ(held, fresh) << v.name << " after:\n" << log;
      }
    }
  }
}

}  // namespace engine_doc_table_views_property_test
}  // namespace tolvane::test
