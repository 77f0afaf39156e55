// Property: an MTREE index a statement wrote out again and again in the middle of its records (its
// writer going on over the nodes it kept and the hints of where its documents lie) answers as the
// same records written one statement each. The writer is made to write out after every `share`
// records (RebuildWriters::ShareForTests), keeping no bytes, few or many across a write-out; the
// statements remove, move and add 0, 1, a share less one, a share, a share more and several
// shares of records, in trees of small capacities, where removals empty leaves and merge them.
// Every search of a few drawn points must answer alike on both stores.
//
//   TOLVANE_PROPERTY_SEED=S build/engine/engine_tests --gtest_filter='MTreeWriteOutsProperty.*'
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/cnf/write_out_share.h"
#include "engine/idx/rebuild_writers.h"
#include "engine/sql/text/display.h"
#include "testing/query_store.h"

namespace engine_idx_mtree_write_outs_property_test {

using tolvane::idx::RebuildWriters;
using tolvane::test::QueryStore;

std::uint64_t property_seed(std::uint64_t fallback) {
  const char* s = std::getenv("TOLVANE_PROPERTY_SEED");
  return s ? std::strtoull(s, nullptr, 10) : fallback;
}

std::string shown(const tolvane::Result<tolvane::sql::Value>& r) {
  return r ? tolvane::sql::display(*r) : "error: " + r.error().to_string();
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  // A point of four decimals in [0, 100)^2: no two searches below meet ties.
  std::string point() {
    std::uniform_int_distribution<int> c(0, 999999);
    return fmt::format("[{:.4f}, {:.4f}]", c(rng_) / 10000.0, c(rng_) / 10000.0);
  }

 private:
  std::mt19937_64 rng_;
};

// The ids of the k records nearest to each of a few points, and how many records there are.
std::vector<std::string> searches(QueryStore& store, Draw& draw) {
  std::vector<std::string> out{shown(store.last("RETURN count(SELECT id FROM doc)"))};
  for (const std::size_t k : {1, 3, 10, 200}) {
    out.push_back(shown(store.last(
        fmt::format("RETURN array::sort(SELECT VALUE meta::id(id) FROM doc WHERE vec <|{}|> {})", k, draw.point()))));
  }
  return out;
}

TEST(MTreeWriteOutsProperty, AStatementWrittenOutEveryShareAnswersAsItsRecordsOneEach) {
  const std::uint64_t first = property_seed(20261230);
  std::uint64_t write_outs = 0;
  for (std::uint64_t round = 0; round < 8; ++round) {
    const std::uint64_t seed = first + round;
    Draw draw(seed);
    const std::size_t share = 2 + draw.below(5);
    static const std::size_t kKeeps[] = {0, 700, 6000, std::size_t{1} << 24};
    const std::size_t keep = kKeeps[draw.below(4)];
    const int capacity = draw.below(2) == 0 ? 3 : 6;
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it): a write-out every {} records, keeping {} "
                             "bytes, capacity {}",
                             seed, seed, share, keep, capacity));
    const std::string schema =
        fmt::format("DEFINE INDEX mt ON doc FIELDS vec MTREE DIMENSION 2 DIST EUCLIDEAN CAPACITY {};", capacity);
    QueryStore many;
    QueryStore each;
    std::string fill = schema;
    int next = 1;
    for (; next <= 80; ++next) fill += fmt::format("CREATE doc:{} SET vec = {};", next, draw.point());
    for (const auto& r : many.run(fill)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
    for (const auto& r : each.run(fill)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
    std::string written;
    int from = 1;  // the records below are gone
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, share - 1, share, share + 1, 3 * share + 1}) {
      for (const int kind : {0, 1, 2}) {
        std::string bulk;
        std::vector<std::string> singles;
        const int to = from + static_cast<int>(count);
        if (kind == 0) {
          bulk = fmt::format("DELETE doc WHERE id >= doc:{} AND id < doc:{} RETURN NONE", from, to);
          for (int id = from; id < to; ++id) singles.push_back(fmt::format("DELETE doc:{} RETURN NONE", id));
          from = to;
        } else if (kind == 1) {
          // The moved records lie past the removed ones, so the next removals take moved vectors too.
          bulk = fmt::format("UPDATE doc SET vec = [vec[1], 100 - vec[0]] WHERE id >= doc:{} AND id < doc:{} RETURN NONE",
                             from, to);
          for (int id = from; id < to; ++id)
            singles.push_back(fmt::format("UPDATE doc:{} SET vec = [vec[1], 100 - vec[0]] RETURN NONE", id));
        } else {
          bulk = "INSERT INTO doc [";
          for (std::size_t i = 0; i < count; ++i, ++next) {
            const std::string p = draw.point();
            bulk += fmt::format("{}{{ id: {}, vec: {} }}", i == 0 ? "" : ", ", next, p);
            singles.push_back(fmt::format("CREATE doc:{} SET vec = {} RETURN NONE", next, p));
          }
          bulk += "] RETURN NONE";
        }
        written += bulk + ";\n";
        {
          const tolvane::cnf::ScopedWriteOutShareForTests counted(std::uint64_t{1} << 40);
          const RebuildWriters::ShareForTests small(share, keep);
          const std::string answer = shown(many.last(bulk));
          ASSERT_FALSE(answer.starts_with("error")) << answer << "\n" << written;
          write_outs += counted.write_outs();
        }
        for (const std::string& s : singles) {
          const std::string answer = shown(each.last(s));
          ASSERT_FALSE(answer.starts_with("error")) << answer << "\n" << s;
        }
        const std::uint64_t search_seed = seed * 1000 + written.size();
        Draw on_many(search_seed);
        Draw on_each(search_seed);
        ASSERT_EQ(searches(many, on_many), searches(each, on_each)) << written;
      }
    }
  }
  EXPECT_GT(write_outs, 100u) << "the statements should write out many times";
}

}  // namespace engine_idx_mtree_write_outs_property_test
