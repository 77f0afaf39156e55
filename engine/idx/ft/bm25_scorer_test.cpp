// The BM25 value of one term against values worked out by hand in 32-bit floats, one rounding per
// step in the scorer's order, and the NaN cases.
#include "engine/idx/ft/bm25_scorer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace tolvane::idx {
namespace engine_idx_ft_bm25_scorer_test {

Bm25Scorer scorer(float k1, float b, float average, float count) {
  return Bm25Scorer(nullptr, std::make_shared<const TermsDocs>(), nullptr, k1, b, average, count);
}

TEST(Bm25ScorerTest, TermScores) {
  struct Case {
    float k1, b, average, count, tf, n, dl;
    float expected;
  };
  const std::vector<Case> cases = {
      // One rare term in a document of average length: the idf itself, ln(9.5 / 1.5).
      {1.2F, 0.75F, 5.0F, 10.0F, 1.0F, 1.0F, 5.0F, 1.8458268642425537F},
      // A term of every document lowers the score.
      {1.2F, 0.75F, 5.0F, 10.0F, 1.0F, 10.0F, 5.0F, -3.044522523880005F},
      // No stored length: norm = (1 - b) * k1 + 1.
      {1.2F, 0.75F, 5.0F, 10.0F, 2.0F, 1.0F, 0.0F, 5.288896083831787F},
      {1.2F, 0.75F, 5.0F, 10.0F, 3.0F, 2.0F, 8.0F, 2.062082529067993F},
      // A term in exactly half the documents: idf 0.
      {1.2F, 0.75F, 2.5F, 4.0F, 1.0F, 2.0F, 3.0F, 0.0F},
      {2.0F, 0.5F, 2.5F, 4.0F, 5.0F, 1.0F, 1.0F, 2.7637135982513428F},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(scorer(c.k1, c.b, c.average, c.count).score(c.tf, c.n, c.dl), c.expected)
        << c.tf << " " << c.n << " " << c.dl;
  }
}

TEST(Bm25ScorerTest, NotANumber) {
  // More documents with the term than the index holds (stale counts): the one quiet NaN.
  const float stale = scorer(1.2F, 0.75F, 5.0F, 10.0F).score(1.0F, 12.0F, 5.0F);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(stale), 0x7FC00000U);
  // An index without documents has no average length.
  const float empty = scorer(1.2F, 0.75F, std::numeric_limits<float>::quiet_NaN(), 0.0F).score(1.0F, 0.0F, 3.0F);
  EXPECT_TRUE(std::isnan(empty));
}

}  // namespace engine_idx_ft_bm25_scorer_test
}  // namespace tolvane::idx
