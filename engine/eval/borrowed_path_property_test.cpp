// Property: a path from a parameter reads plain data where it lies only while the value fits the
// computation depth left where it is read; past that it takes the ordinary road, which computes
// the parameter and reports the depth. The turn is where the value's nesting meets the depth
// left, so values of nestings from 0 up to past the computation depth are read, by a function's
// argument, at the end of every number of nested calls up to past the turn (0, 1, each one, and
// a few refused), at the top and inside a subquery, and each answer and failure is compared with
// the same path from the argument in parentheses (the ordinary road) and, where that answers,
// with the value the test built. The parentheses cost a level, so at the turn the ordinary road
// may be refused a few calls before the read in place, which answers the value read there.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace engine_eval_borrowed_path_property_test {

using tolvane::Result;
using tolvane::sql::Value;
namespace test = tolvane::test;

std::string shown(const Result<Value>& r) { return r ? tolvane::sql::display(*r) : "error: " + r.error().to_string(); }

// Past the computation depth: no read of a value this deep answers.
constexpr std::size_t kDeepest = 125;

TEST(BorrowedPathProperty, PathsFromAParameterAnswerAsTheParameterComputedAtEveryDepth) {
  for (const std::uint64_t seed : test::index_property_seeds(5171, 2)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    std::mt19937_64 rng(seed);
    test::QueryStore store;
    // Each run is a session of its own: every statement sets the parameter up again.
    std::string lets = "LET $p = 'leaf';";
    ASSERT_EQ(shown(store.last(lets + " RETURN $p")), "'leaf'");
    // texts[d]: the value's text at nesting d (the leaf at 0); steps[d - 1]: the step from level
    // d down to d - 1.
    std::vector<std::string> texts{"'leaf'"};
    std::vector<std::string> steps;
    std::size_t answered = 0;
    std::size_t refused = 0;
    for (std::size_t depth = 0;; ++depth) {
      // One level more: an object or a list around the value, with a sibling beside it; past the
      // deepest a LET builds, this is the last nesting.
      const std::uint64_t beside = rng() % 100;
      const bool object = rng() % 2 == 0;
      const std::string let = object ? fmt::format(" LET $p = {{ a: $p, b: {} }};", beside) : fmt::format(" LET $p = [$p, {}];", beside);
      const bool last = depth == kDeepest || !store.last(lets + let + " RETURN true");
      // Every nesting near the ends is read; in between, a few.
      const bool read_here = depth < 3 || last || depth == 40;
      if (read_here) {
        // How many steps the path takes: none, one, all, and any between.
        std::vector<std::size_t> takes{0, depth};
        if (depth > 1) takes.push_back(1 + rng() % (depth - 1));
        for (const std::size_t taken : takes) {
          std::string path;
          for (std::size_t k = 0; k < taken; ++k) path += steps[depth - 1 - k];
          // The read at the end of `calls` nested calls, each a level deeper: the in-place road
          // and the ordinary one, each in a function of its own.
          const std::string name = fmt::format("{}_{}", depth, taken);
          for (const char* road : {"i", "o"}) {
            const std::string read = std::string(road) == "i" ? "$p" + path : "($p)" + path;
            ASSERT_EQ(shown(store.last(fmt::format("DEFINE FUNCTION fn::{}{}($d: int) {{ IF $d > 0 {{ RETURN "
                                                   "fn::{}{}($d - 1); }}; RETURN {}; }}",
                                                   road, name, road, name, read))),
                      "NONE");
          }
          std::size_t errors = 0;
          std::optional<std::size_t> ordinary_turn;
          std::optional<std::size_t> in_place_turn;
          const bool nested = rng() % 3 == 0;
          for (std::size_t calls = 0; calls < 160 && errors < 3; ++calls) {
            const auto statement = [&](const char* road) {
              const std::string call = fmt::format("fn::{}{}({})", road, name, calls);
              return lets + (nested ? " RETURN (SELECT VALUE " + call + " FROM ONLY 0)" : " RETURN " + call);
            };
            const std::string ordinary = shown(store.last(statement("o")));
            const std::string in_place = shown(store.last(statement("i")));
            const std::string read = statement("i").substr(lets.size());
            if (!ordinary.starts_with("error")) {
              ++answered;
              EXPECT_EQ(in_place, ordinary) << read;
              EXPECT_EQ(ordinary, texts[depth - taken]) << read;
              continue;
            }
            ++refused;
            if (!ordinary_turn) ordinary_turn = calls;
            if (in_place.starts_with("error")) {
              ++errors;
              if (!in_place_turn) in_place_turn = calls;
              EXPECT_EQ(in_place, ordinary) << read;
            } else {
              // The parentheses cost the ordinary road a level of its own, so at the turn it may
              // be refused a call before the read in place, which then answers what it reads.
              EXPECT_EQ(in_place, texts[depth - taken]) << read;
            }
          }
          ASSERT_TRUE(ordinary_turn && in_place_turn) << name;
          EXPECT_LE(*in_place_turn, *ordinary_turn + 4) << name;
        }
      }
      if (last) break;
      lets += let;
      texts.push_back(object ? fmt::format("{{ a: {}, b: {} }}", texts.back(), beside) : fmt::format("[{}, {}]", texts.back(), beside));
      steps.push_back(object ? ".a" : "[0]");
    }
    // The reads crossed the turn: some answered, some were refused for their depth.
    EXPECT_GT(answered, 0u);
    EXPECT_GT(refused, 0u);
  }
}

}  // namespace engine_eval_borrowed_path_property_test
