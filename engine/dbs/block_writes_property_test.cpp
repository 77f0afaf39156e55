// Random writes that write, rewrite, delete and read the same records many times, under indexes of
// every kind, an event and a view: run as one BEGIN … COMMIT block they answer and store exactly
// what the same statements answer and store run one transaction each (searches, scores,
// highlights, nearest neighbours and ANALYZE read between the writes), and the same block ended by
// CANCEL, or failed by one of its statements, stores nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/text/display.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace tolvane::dbs {
namespace engine_dbs_block_writes_property_test {

constexpr const char* kSchema =
    "DEFINE ANALYZER words TOKENIZERS blank FILTERS lowercase;"
    "DEFINE INDEX t_n ON t FIELDS n;"
    "DEFINE INDEX t_u ON t FIELDS u UNIQUE;"
    "DEFINE INDEX t_txt ON t FIELDS txt SEARCH ANALYZER words BM25;"
    "DEFINE INDEX t_v ON t FIELDS v MTREE DIMENSION 2;"
    "DEFINE EVENT counted ON t WHEN $event = 'UPDATE' THEN (UPDATE counter:updates SET n += 1 RETURN NONE);"
    "DEFINE TABLE tv AS SELECT g, count() AS c, math::sum(n) AS s FROM t GROUP BY g;";

// What both stores must agree on after the writes.
constexpr const char* kReadBack =
    "SELECT * FROM t ORDER BY id;"
    "SELECT * FROM tv ORDER BY id;"
    "SELECT * FROM counter;"
    "SELECT id FROM t WHERE n = 3 ORDER BY id;"
    "SELECT VALUE id FROM t WHERE u = 'u4';"
    "SELECT id, search::score(1) AS s FROM t WHERE txt @1@ 'alpha' ORDER BY id;"
    "SELECT id FROM t WHERE v <|3|> [0, 0] ORDER BY id;";

std::string answers(test::QueryStore& store, const std::string& text) {
  std::string out;
  for (const auto& r : store.run(text)) out += (r ? sql::display(*r) : "error: " + r.error().to_string()) + "\n";
  return out;
}

std::string random_statement(std::mt19937_64& rng) {
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static constexpr const char* kWords[] = {"alpha", "beta", "gamma", "delta"};
  const int k = below(6);
  switch (below(9)) {
    case 0:
    case 1:
      return fmt::format("UPDATE t:{0} CONTENT {{ n: {1}, u: 'u{0}', g: {2}, txt: '{3} {4}', v: [{5}, {6}] }} RETURN NONE;",
                         k, below(5), below(2), kWords[below(4)], kWords[below(4)], below(7) - 3, below(7) - 3);
    case 2: return fmt::format("UPDATE t SET n += 1 WHERE id = t:{} RETURN AFTER;", k);
    case 3: return fmt::format("DELETE t:{} RETURN BEFORE;", k);
    case 4: return fmt::format("UPDATE t SET n = n + {} WHERE n > {} RETURN NONE;", below(3), below(5));
    case 5:
      return fmt::format(
          "SELECT id, search::score(1) AS s, search::highlight('<', '>', 1) AS h, search::offsets(1) AS o "
          "FROM t WHERE txt @1@ '{}' ORDER BY id;",
          kWords[below(4)]);
    case 6: return fmt::format("SELECT id FROM t WHERE v <|{}|> [{}, {}] ORDER BY id;", 1 + below(3), below(7) - 3, below(7) - 3);
    case 7: return "ANALYZE INDEX t_txt ON t;";
    default: return fmt::format("SELECT id, n FROM t WHERE n = {} ORDER BY id;", below(5));
  }
}

TEST(BlockWritesProperty, ABlockStoresAndAnswersWhatItsStatementsDoOneTransactionEach) {
  for (const std::uint64_t seed : test::index_property_seeds(0xb10c0001, 4)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    std::mt19937_64 rng(seed);
    test::QueryStore block, single;
    ASSERT_EQ(answers(block, kSchema), answers(single, kSchema));
    for (int round = 0; round < 8; ++round) {
      std::vector<std::string> statements;
      for (int i = 0; i < 30; ++i) statements.push_back(random_statement(rng));
      const bool cancel = round % 4 == 2;
      // A statement of the block fails half way: the whole block then fails and stores nothing.
      const bool failing = round % 4 == 3;
      if (failing) {
        statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(1 + rng() % (statements.size() - 1)),
                          "THROW 'refused';");
      }
      const std::string before = answers(block, kReadBack);

      std::string text = "BEGIN;";
      for (const std::string& s : statements) text += s;
      text += cancel ? "CANCEL;" : "COMMIT;";
      const auto in_block = block.run(text);
      ASSERT_EQ(in_block.size(), statements.size()) << text;
      if (cancel || failing) {
        for (const auto& got : in_block) EXPECT_FALSE(got.has_value()) << "round " << round;
        EXPECT_EQ(answers(block, kReadBack), before) << "round " << round << ": a cancelled or failed block stored something";
        continue;
      }
      for (std::size_t i = 0; i < statements.size(); ++i) {
        const auto& got = in_block[i];
        ASSERT_TRUE(got || got.error().to_string() == "The query was not executed due to a failed transaction")
            << "statement " << i << " failed in the block: " << got.error().to_string() << "\n" << statements[i];
      }
      for (std::size_t i = 0; i < statements.size(); ++i) {
        const auto& got = in_block[i];
        const std::string one = answers(single, statements[i]);
        ASSERT_EQ((got ? sql::display(*got) : "error: " + got.error().to_string()) + "\n", one)
            << "round " << round << ", statement " << i << ": " << statements[i];
      }
      ASSERT_EQ(answers(block, kReadBack), answers(single, kReadBack)) << "round " << round;
    }
  }
}

}  // namespace engine_dbs_block_writes_property_test
}  // namespace tolvane::dbs
