// Grouped views of every aggregate a view keeps, under random writes of one record and of many,
// some cancelled: after each write every view holds what its own query answers run afresh over
// the source table. The writes take extremes away often (records leave from both ends of a group,
// equal values are common), so each min and max is found again many times. Some records lack the
// field the sum, mean and extremes read, or hold NONE there.
//
//   TOLVANE_PROPERTY_SEED=S build/engine/engine_tests --gtest_filter='TableViewsProperty.*'
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "engine/cnf/value_budget.h"
#include "engine/err/within_memory.h"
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
// The same with the extremes of x, which draws equal numbers of different kinds.
constexpr const char* kTiedAggregates =
    "count() AS k, math::sum(n) AS total, math::mean(n) AS avg, math::min(n) AS lo, math::max(n) AS hi, "
    "time::min(d) AS first, time::max(d) AS last, math::min(x) AS xlo, math::max(x) AS xhi";

// by_g_ev's table has an event of its own, so its group records are written through UPDATE and
// DELETE statements; the others' are written directly, kept for the statement that changes them.
const View kViews[] = {
    {"by_g", kTiedAggregates, "g", ""},
    {"by_gh", kTiedAggregates, "g, h", " WHERE n > 2"},
    {"by_g_ev", kTiedAggregates, "g", ""},
};

std::string view_query(const View& v, std::string_view table = "t") {
  return fmt::format("SELECT {}, {} FROM {}{} GROUP BY {}", v.group, v.fields, table, v.where, v.group);
}

bool view_has(const View& v, const char* field) {
  return std::string(v.fields).find(fmt::format(" AS {}", field)) != std::string::npos;
}

// The view's fields but the mean and extremes of n, which a record may lack.
std::string view_read(const View& v) {
  const std::string head = fmt::format("{}, ", v.group);
  std::string names;
  for (const char* f : {"k", "total", "first", "last", "xlo", "xhi"}) {
    if (view_has(v, f)) names += fmt::format(", {}", f);
  }
  return fmt::format("SELECT {}{} FROM {} ORDER BY {}", head, names.substr(2), v.name, v.group);
}

// The query answer view_read must equal. A record without n (or with NONE there) makes the query
// refuse the group's sum, mean and extremes of n; the view adds 0 to the sum for it and leaves it
// out of the others, so the sum is compared with the sum of n or 0.
std::string view_fresh(const View& v, std::string_view table = "t") {
  std::string fields = "count() AS k, math::sum(n ?? 0) AS total, time::min(d) AS first, time::max(d) AS last";
  if (view_has(v, "xlo")) fields += ", math::min(x) AS xlo, math::max(x) AS xhi";
  return fmt::format("SELECT {}, {} FROM {}{} GROUP BY {} ORDER BY {}", v.group, fields, table, v.where, v.group, v.group);
}

// The mean and extremes of n: of the groups that hold one, as the query over the records that
// hold one answers. A group none of whose records hold one holds none of them.
std::string view_read_n(const View& v) {
  return fmt::format("SELECT {}, avg, lo, hi FROM {} WHERE avg != NONE OR lo != NONE OR hi != NONE ORDER BY {}", v.group,
                     v.name, v.group);
}
std::string view_fresh_n(const View& v, std::string_view table = "t") {
  const std::string where = *v.where == '\0' ? std::string() : fmt::format(" AND {}", std::string_view(v.where).substr(7));
  return fmt::format(
      "SELECT {}, math::mean(n) AS avg, math::min(n) AS lo, math::max(n) AS hi FROM {} WHERE type::is::number(n){} "
      "GROUP BY {} ORDER BY {}",
      v.group, table, where, v.group, v.group);
}

TEST(TableViewsProperty, EveryViewHoldsItsQueryRunAfreshAfterEveryWrite) {
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261228);
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // Equal numbers of different kinds, which the query's min and max tell apart by record order.
    const auto tied = [&]() {
      static const char* const kKinds[] = {"", "f", "dec", ".0dec"};
      const int n = pick(3) * 3 - 3;
      if (n == 0 && pick(4) == 0) return std::string("-0f");
      return fmt::format("{}{}", n, kKinds[pick(4)]);
    };
    // A number, mostly; sometimes NONE, or no n at all.
    const auto number = [&]() {
      const int n = pick(9) - 2;
      const int absent = pick(6);
      return absent == 0 ? std::string(", n = NONE") : absent == 1 ? std::string() : fmt::format(", n = {}", n);
    };
    const auto record = [&](int id) {
      return fmt::format("t:{} SET g = {}, h = {}{}, d = d'2024-01-{:02}T00:00:{:02}Z', x = {}", id, pick(3), pick(2),
                         number(), 1 + pick(5), pick(3), tied());
    };
    QueryStore store;
    // Some records before the views, which their definitions take in; the rest after.
    std::string fill;
    for (int id = 0; id < 12; ++id) fill += "CREATE " + record(id) + ";";
    ASSERT_EQ(shown(store.last(fill)).rfind("error", 0), std::string::npos);
    for (const View& v : kViews) {
      const auto defined = store.last(fmt::format("DEFINE TABLE {} AS {}", v.name, view_query(v)));
      ASSERT_TRUE(defined.has_value()) << defined.error().to_string();
    }
    const auto evented = store.last("DEFINE EVENT touched ON by_g_ev THEN (UPDATE touches:one SET n += 1)");
    ASSERT_TRUE(evented.has_value()) << evented.error().to_string();
    // A source record with h = 1 reads the view in the middle of its statement: what the statement
    // kept of the view is written out first, and the read agrees with the query run then.
    const auto looked = store.last(fmt::format(
        "DEFINE EVENT look ON t WHEN $after.h = 1 OR $before.h = 1 THEN (UPDATE seen:last SET held = [({}), ({})], "
        "fresh = [({}), ({})])",
        view_read(kViews[0]), view_read_n(kViews[0]), view_fresh(kViews[0]), view_fresh_n(kViews[0])));
    ASSERT_TRUE(looked.has_value()) << looked.error().to_string();
    std::string log;
    for (int step = 0; step < 60; ++step) {
      std::string write;
      const int id = pick(30);
      switch (pick(12)) {
        case 0:
        case 1: write = "CREATE " + record(id); break;
        case 2: write = "UPSERT " + record(id); break;
        case 3:
          write = pick(4) == 0 ? fmt::format("UPDATE t UNSET n WHERE id = t:{}", id)
                               : fmt::format("UPDATE t SET n = {}, x = {} WHERE id = t:{}", pick(9) - 2, tied(), id);
          break;
        case 4: write = fmt::format("DELETE t:{}", id); break;
        case 5: write = fmt::format("DELETE t WHERE n {} {}", pick(2) ? "<=" : ">=", pick(9) - 2); break;
        case 6: write = fmt::format("UPDATE t SET n += {}, g = {} WHERE g = {}", pick(3) - 1, pick(3), pick(3)); break;
        case 7: write = fmt::format("BEGIN; UPDATE t SET n = 0 WHERE g = {}; DELETE t:{}; CANCEL", pick(3), id); break;
        // Many records of one group in one statement, one at a time.
        case 8:
          write = fmt::format("FOR $r IN (SELECT VALUE id FROM t WHERE g = {}) {{ UPDATE $r SET n -= {}, x = {}; }}", pick(3),
                              pick(3), tied());
          break;
        case 9: write = fmt::format("BEGIN; UPDATE t SET n += 1 WHERE g = {}; DELETE t:{}; COMMIT", pick(3), id); break;
        // A statement that fails after its first records changed the views: none of it stays.
        case 10:
          write = fmt::format("FOR $r IN (SELECT VALUE id FROM t WHERE g = {}) {{ UPDATE $r SET n += 3; IF $r.n > 4 {{ THROW 'stop' }}; }}",
                              pick(3));
          break;
        default:
          write = fmt::format("BEGIN; DELETE t WHERE g = {}; UPDATE t SET n = 1 WHERE g = {}; THROW 'stop'; COMMIT", pick(3), pick(3));
          break;
      }
      (void)store.run(write);  // a CREATE of a stored id fails, which changes nothing
      log += write + ";\n";
      for (const View& v : kViews) {
        ASSERT_EQ(shown(store.last(view_read(v))), shown(store.last(view_fresh(v)))) << v.name << " after:\n" << log;
        ASSERT_EQ(shown(store.last(view_read_n(v))), shown(store.last(view_fresh_n(v)))) << v.name << " after:\n" << log;
      }
      ASSERT_EQ(shown(store.last("RETURN seen:last.held")), shown(store.last("RETURN seen:last.fresh")))
          << "read inside the statement, after:\n" << log;
      (void)store.run("DELETE seen:last");
    }
  }
}

// The same over a table whose `DELETE u` may take its views' groups away whole, without a step per
// record: alone, in a transaction between writes, cancelled, failing, and inside a statement that
// changed the views before and after it. A plain view and a view fed by two tables, defined and
// removed at random, send it down the ordinary road while they stand; both roads must leave every
// view as its query.
TEST(TableViewsProperty, AWholeTableDeleteLeavesEveryViewAsItsQueryOnEitherRoad) {
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261229);
  const View views[] = {
      {"u_g", kAggregates, "g", ""},
      {"u_gh", kAggregates, "g, h", " WHERE n > 2"},
  };
  constexpr const char* kPlainRead = "SELECT count() AS k, math::sum(n) AS s FROM u_plain GROUP ALL";
  constexpr const char* kPlainFresh = "SELECT count() AS k, math::sum(n) AS s FROM u WHERE n > 0 GROUP ALL";
  constexpr const char* kTwoRead = "SELECT g, k FROM u_two ORDER BY g";
  constexpr const char* kTwoFresh = "SELECT g, count() AS k FROM u, w GROUP BY g ORDER BY g";
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const auto values = [&]() {
      return fmt::format("g = {}, h = {}, n = {}, d = d'2024-01-{:02}T00:00:{:02}Z'", pick(3), pick(2), pick(9) - 2,
                         1 + pick(5), pick(3));
    };
    const auto record = [&](int id) { return fmt::format("u:{} SET {}", id, values()); };
    QueryStore store;
    std::string fill = "CREATE w:1 SET g = 0; CREATE w:2 SET g = 2;";
    for (int id = 0; id < 12; ++id) fill += "CREATE " + record(id) + ";";
    ASSERT_EQ(shown(store.last(fill)).rfind("error", 0), std::string::npos);
    for (const View& v : views) {
      const auto defined = store.last(fmt::format("DEFINE TABLE {} AS {}", v.name, view_query(v, "u")));
      ASSERT_TRUE(defined.has_value()) << defined.error().to_string();
    }
    bool plain = false, two = false;
    std::string log;
    for (int step = 0; step < 80; ++step) {
      std::string write;
      const int id = pick(30);
      switch (pick(14)) {
        case 0:
        case 1: write = "CREATE " + record(id); break;
        case 2: write = "UPSERT " + record(id); break;
        case 3: write = fmt::format("UPDATE u SET n = {} WHERE g = {}", pick(9) - 2, pick(3)); break;
        case 4: write = fmt::format("DELETE u:{}", id); break;
        case 5: write = "DELETE u"; break;
        case 6: write = fmt::format("BEGIN; CREATE {}; DELETE u; CREATE {}; COMMIT", record(id), record(id + 1)); break;
        case 7: write = fmt::format("BEGIN; UPDATE u SET n += 1 WHERE g = {}; DELETE u; CANCEL", pick(3)); break;
        case 8: write = fmt::format("BEGIN; DELETE u; CREATE {}; THROW 'stop'; COMMIT", record(id)); break;
        // Group writes held by the statement before the delete, and made again after it.
        case 9:
          write = fmt::format(
              "FOR $i IN [0, 1, 2] {{ IF $i = 1 {{ DELETE u; }} ELSE {{ CREATE u SET {}; UPDATE u SET n -= 1 WHERE g = {}; }}; }}",
              values(), pick(3));
          break;
        case 10:
          write = fmt::format("FOR $r IN (SELECT VALUE id FROM u WHERE g = {}) {{ UPDATE $r SET n -= {}; }}", pick(3), pick(3));
          break;
        case 11:
          write = plain ? "REMOVE TABLE u_plain" : "DEFINE TABLE u_plain AS SELECT g, n FROM u WHERE n > 0";
          plain = !plain;
          break;
        case 12:
          write = two ? "REMOVE TABLE u_two" : "DEFINE TABLE u_two AS SELECT g, count() AS k FROM u, w GROUP BY g";
          two = !two;
          break;
        default:
          for (int i = 0; i < 4; ++i) write += "CREATE " + record(pick(30)) + ";";
          write.pop_back();
          break;
      }
      (void)store.run(write);  // a CREATE of a stored id fails, which changes nothing
      log += write + ";\n";
      for (const View& v : views) {
        ASSERT_EQ(shown(store.last(view_read(v))), shown(store.last(view_fresh(v, "u")))) << v.name << " after:\n" << log;
        ASSERT_EQ(shown(store.last(view_read_n(v))), shown(store.last(view_fresh_n(v, "u")))) << v.name << " after:\n" << log;
      }
      if (plain) ASSERT_EQ(shown(store.last(kPlainRead)), shown(store.last(kPlainFresh))) << "u_plain after:\n" << log;
      if (two) ASSERT_EQ(shown(store.last(kTwoRead)), shown(store.last(kTwoFresh))) << "u_two after:\n" << log;
    }
  }
}

// Statements that each feed hundreds of groups, run at 1 MiB, where a view's direct road writes
// its held groups out part way and touches many of them again after: each statement answers and
// every view holds its query run afresh. Compared a slice of groups at a time, so that the
// comparison itself stays small at 1 MiB.
TEST(TableViewsProperty, StatementsOfManyGroupsAtOneMebibyteLeaveEveryViewAsItsQuery) {
  // Its statements run under a budget of their own; a run with the process's budget at 1 MiB
  // would only repeat this one.
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr const char* kFields = "count() AS k, math::sum(n) AS total, math::min(x) AS xlo, math::max(x) AS xhi";
  const int rounds = property_rounds();
  const std::uint64_t first = property_seed(20261230);
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(round);
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // Equal numbers of different kinds.
    const auto tied = [&]() {
      static const char* const kKinds[] = {"", "f", "dec", ".0dec"};
      return fmt::format("{}{}", pick(2) * 4 - 4, kKinds[pick(4)]);
    };
    // Ties of x, each kind over its own stretch of the records' numbers.
    const auto ties = [&]() {
      const int a = pick(1000);
      const int b = a + pick(1000);
      return fmt::format("x = IF n < {} {{ {} }} ELSE IF n < {} {{ {} }} ELSE {{ {} }}", a, tied(), b, tied(), tied());
    };
    QueryStore store;
    const int records = 800 + pick(2400);
    ASSERT_TRUE(store.last(fmt::format("CREATE |t:1..{}| SET n = 0 RETURN NONE", records)).has_value());
    ASSERT_TRUE(store.last(fmt::format("DEFINE TABLE many AS SELECT g, {} FROM t GROUP BY g", kFields)).has_value());
    ASSERT_TRUE(store.last("DEFINE TABLE counts AS SELECT g, count() AS k FROM t GROUP BY g").has_value());
    std::string log;
    for (int step = 0; step < 4; ++step) {
      std::string write;
      switch (step == 0 ? 0 : pick(4)) {
        case 0:
          write = fmt::format("UPDATE t SET g = math::floor(meta::id(id) / {}), n = meta::id(id), {} RETURN NONE",
                              2 + pick(2), ties());
          break;
        case 1: write = fmt::format("UPDATE t SET n += 1, g = g + {}, {} RETURN NONE", 1 + pick(5), ties()); break;
        case 2: write = fmt::format("DELETE t WHERE n > {} AND n < {}", pick(1000), 1000 + pick(1000)); break;
        default:
          write = fmt::format("FOR $p IN [1, 2] {{ UPDATE t SET n = $p * 5000 - n, {} RETURN NONE; }}", ties());
          break;
      }
      log += write + ";\n";
      const Result<sql::Value> done = err::within_budget(kMiB, [&] { return store.last(write); });
      ASSERT_TRUE(done.has_value()) << done.error().to_string() << " after:\n" << log;
      for (int from = 0; from < records; from += 200) {
        const std::string slice = fmt::format("g >= {} AND g < {}", from, from + 200);
        ASSERT_EQ(shown(store.last(fmt::format("SELECT g, k, total, xlo, xhi FROM many WHERE {} ORDER BY g", slice))),
                  shown(store.last(fmt::format("SELECT g, {} FROM t WHERE {} GROUP BY g ORDER BY g", kFields, slice))))
            << "after:\n" << log;
        ASSERT_EQ(shown(store.last(fmt::format("SELECT g, k FROM counts WHERE {} ORDER BY g", slice))),
                  shown(store.last(fmt::format("SELECT g, count() AS k FROM t WHERE {} GROUP BY g ORDER BY g", slice))))
            << "after:\n" << log;
      }
    }
  }
}

}  // namespace engine_doc_table_views_property_test
}  // namespace tolvane::test
