// Nearest-neighbour conditions answer alike on every path, whatever the query operand, the other
// indexes of the field and the records: computed query vectors, plain and unique indexes, records
// whose field is no vector of the query's length, integer trees, vectors near the double range,
// the built-in distances, errors naming the query vector, and EXPLAIN of a containment.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/number.h"
#include "testing/query_store.h"

namespace tolvane::idx {
namespace engine_idx_planner_knn_every_path_test {

using Store = test::QueryStore;

std::string answer(Store& store, const std::string& query) {
  const Result<sql::Value> r = store.last(query);
  if (!r) return "error: " + r.error().to_string();
  return sql::display(*r);
}

// "done", or the error of the statements' last.
std::string done(Store& store, const std::string& query) {
  const Result<sql::Value> r = store.last(query);
  return r ? "done" : "error: " + r.error().to_string();
}

void fill(Store& store, const std::string& table) {
  // No element twice, so that a unique index takes them all.
  ASSERT_EQ(done(store, fmt::format("CREATE {0}:1 SET v = [9, 8], tag = 'a' RETURN NONE;"
                                      "CREATE {0}:2 SET v = [1, 2], tag = 'b' RETURN NONE;"
                                      "CREATE {0}:3 SET v = [3, 4], tag = 'a' RETURN NONE;"
                                      "CREATE {0}:4 SET v = [5, 6], tag = 'b' RETURN NONE",
                                      table)),
            "done");
}

TEST(KnnEveryPath, AComputedQueryVectorRanksAsTheLiteralDoes) {
  Store store;
  ASSERT_EQ(done(store, "CREATE probe:1 SET v = [0, 0] RETURN NONE"), "done");
  fill(store, "kn");
  fill(store, "kt");
  ASSERT_EQ(done(store, "DEFINE INDEX kt_v ON kt FIELDS v MTREE DIMENSION 2 CAPACITY 2"), "done");
  for (const char* operand : {"[0, 0]", "array::concat([0], [0])", "(SELECT VALUE v FROM ONLY probe:1)", "probe:1.v",
                              "<array> probe:1.v", "[1 - 1, 0]"}) {
    for (const char* from : {"kn", "kn WITH NOINDEX", "kt", "kt WITH NOINDEX"}) {
      const std::string table = std::string(from).substr(0, 2);
      EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|2|> {} ORDER BY id", from, operand)),
                fmt::format("[{0}:2, {0}:3]", table))
          << from << " " << operand;
      EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE tag = 'a' AND v <|1|> {}", from, operand)),
                fmt::format("[{0}:3]", table))
          << from << " " << operand;
    }
  }
  // An operand that reads the record is refused, never answered as no record.
  for (const char* operand : {"tag", "[v[0], 0]", "array::concat(v, [])", "(SELECT VALUE v FROM ONLY $parent.id)"}) {
    const std::string got = answer(store, fmt::format("SELECT VALUE id FROM kn WHERE v <|2|> {}", operand));
    EXPECT_TRUE(got.starts_with("error: The value cannot be converted to a vector: ")) << operand << ": " << got;
  }
}

TEST(KnnEveryPath, APlainOrUniqueIndexOfTheFieldChangesNoAnswer) {
  Store store;
  for (const char* kind : {"", " UNIQUE"}) {
    const std::string table = kind[0] == '\0' ? "kp" : "ku";
    fill(store, table);
    const std::string before = answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|2|> [0, 0] ORDER BY id", table));
    EXPECT_EQ(before, fmt::format("[{0}:2, {0}:3]", table));
    ASSERT_EQ(done(store, fmt::format("DEFINE INDEX {0}_v ON {0} FIELDS v{1}", table, kind)), "done");
    for (const char* with : {"", "WITH NOINDEX "}) {
      EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} {}WHERE v <|2|> [0, 0] ORDER BY id", table, with)),
                before)
          << table << " " << with;
    }
    // Beside an MTREE too.
    ASSERT_EQ(done(store, fmt::format("DEFINE INDEX {0}_m ON {0} FIELDS v MTREE DIMENSION 2", table)), "done");
    EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|2|> [0, 0] ORDER BY id", table)), before);
  }
}

TEST(KnnEveryPath, ARecordGivingNoVectorOfTheQuerysLengthIsPassedOver) {
  Store store;
  fill(store, "ko");
  ASSERT_EQ(done(store, "CREATE ko:5 SET v = 'abc' RETURN NONE; CREATE ko:6 SET v = [0, 0, 0] RETURN NONE;"
                          "CREATE ko:7 SET v = [0] RETURN NONE; CREATE ko:8 SET v = [0, 'x'] RETURN NONE;"
                          "CREATE ko:9 SET v = { a: 1 } RETURN NONE"),
            "done");
  for (const char* from : {"ko", "ko WITH NOINDEX"}) {
    EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|2|> [0, 0] ORDER BY id", from)),
              "[ko:2, ko:3]");
    EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|1|> [0, 0, 0]", from)), "[ko:6]");
  }
  ASSERT_EQ(done(store, "DEFINE INDEX ko_v ON ko FIELDS v"), "done");
  EXPECT_EQ(answer(store, "SELECT VALUE id FROM ko WHERE v <|2|> [0, 0] ORDER BY id"), "[ko:2, ko:3]");
  // Over an MTREE every record holds a vector of its length; a query of another length is refused
  // on every path.
  fill(store, "km");
  ASSERT_EQ(done(store, "DEFINE INDEX km_v ON km FIELDS v MTREE DIMENSION 2"), "done");
  for (const char* from : {"km", "km WITH NOINDEX"}) {
    EXPECT_TRUE(answer(store, fmt::format("SELECT VALUE id FROM {} WHERE v <|1|> [0, 0, 0]", from)).starts_with("error: "))
        << from;
  }
}

TEST(KnnEveryPath, AnIntegerTreeRanksWhatItHoldsOnEveryPath) {
  Store store;
  ASSERT_EQ(done(store, "DEFINE INDEX ki_v ON ki FIELDS v MTREE DIMENSION 1 TYPE I16"), "done");
  // The I16 tree holds 40000 as -25536.
  ASSERT_EQ(done(store, "CREATE ki:1 SET v = [40000], tag = 'a' RETURN NONE; CREATE ki:2 SET v = [-20000], tag = 'a' RETURN NONE"),
            "done");
  for (const char* query : {"SELECT VALUE id FROM ki WHERE v <|1|> [-25000]",
                            "SELECT VALUE id FROM ki WITH NOINDEX WHERE v <|1|> [-25000]",
                            "SELECT VALUE id FROM ki WHERE tag = 'a' AND v <|1|> [-25000]",
                            "SELECT VALUE id FROM ki WHERE v <|1,EUCLIDEAN|> [-25000] PARALLEL"}) {
    EXPECT_EQ(answer(store, query), "[ki:1]") << query;
  }
}

TEST(KnnEveryPath, AVectorWithNoFiniteDistanceToWhatTheTreeMayHoldIsRefusedAtItsOwnWrite) {
  Store store;
  ASSERT_EQ(done(store, "DEFINE INDEX kw_v ON kw FIELDS v MTREE DIMENSION 2 CAPACITY 2"), "done");
  EXPECT_TRUE(answer(store, "CREATE kw:1 SET v = [1e308, 0]").starts_with("error: The value cannot be converted to a vector: F64(["));
  EXPECT_TRUE(answer(store, "CREATE kw:2 SET v = [-1e308, 0]").starts_with("error: "));
  // What the tree takes lies at a finite distance from all else it takes: no split fails.
  ASSERT_EQ(done(store, "CREATE kw:3 SET v = [4e307, 0] RETURN NONE; CREATE kw:4 SET v = [-4e307, 0] RETURN NONE;"
                          "CREATE kw:5 SET v = [0, 0] RETURN NONE; CREATE kw:6 SET v = [0, 4e307] RETURN NONE"),
            "done");
  for (const char* with : {"", "WITH NOINDEX "}) {
    EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM kw {}WHERE v <|2|> [1e307, 0] ORDER BY id", with)),
              "[kw:3, kw:5]");
    EXPECT_TRUE(answer(store, fmt::format("SELECT VALUE id FROM kw {}WHERE v <|1|> [-1e308, 0]", with)).starts_with("error: "));
  }
  // Without the tree such a vector is stored.
  EXPECT_EQ(done(store, "CREATE kx:1 SET v = [1e308, 0] RETURN NONE; CREATE kx:2 SET v = [-1e308, 0] RETURN NONE"), "done");
}

double number_of(Store& store, const std::string& query) {
  const Result<sql::Value> r = store.last(query);
  if (!r) return -1;
  const auto* n = std::get_if<sql::Number>(&r->variant());
  return n == nullptr ? -1 : sql::number_as_float(*n);
}

TEST(KnnEveryPath, TheBuiltInDistancesTakeTheOperatorsNorm) {
  Store store;
  EXPECT_EQ(number_of(store, "RETURN vector::distance::euclidean([1e200, 0], [0, 0])"), 1e200);
  EXPECT_EQ(number_of(store, "RETURN vector::distance::euclidean([1e-200, 0], [0, 0])"), 1e-200);
  EXPECT_EQ(number_of(store, "RETURN vector::distance::minkowski([0, 0], [10, 0], 400)"), 10);
  EXPECT_EQ(number_of(store, "RETURN vector::distance::euclidean([3, 0], [0, 4])"), 5);
  EXPECT_EQ(number_of(store, "RETURN vector::distance::minkowski([1, 2], [4, 6], 2)"), 5);
  // The operator ranks by the same numbers.
  ASSERT_EQ(done(store, "CREATE kd:1 SET v = [1e200, 0] RETURN NONE; CREATE kd:2 SET v = [3e200, 0] RETURN NONE"), "done");
  EXPECT_EQ(answer(store, "SELECT VALUE id FROM kd WHERE v <|1|> [0, 0]"), "[kd:1]");
}

TEST(KnnEveryPath, AnErrorAboutAQueryVectorNamesIt) {
  Store store;
  fill(store, "ke");
  for (const char* with : {"", "WITH NOINDEX "}) {
    const std::string got = answer(store, fmt::format("SELECT VALUE id FROM ke {}WHERE v <|1|> [math::inf, 0]", with));
    EXPECT_NE(got.find("not a valid number: inf. Vectors: F64([inf, 0.0])"), std::string::npos) << got;
    EXPECT_EQ(got.find("NaN"), std::string::npos) << got;
  }
}

TEST(KnnEveryPath, ExplainSaysWhyAContainmentOfATextReadsNoIndex) {
  Store store;
  ASSERT_EQ(done(store, "CREATE kc:1 SET tags = ['x', 'y'] RETURN NONE; DEFINE INDEX kc_tags ON kc FIELDS tags"), "done");
  for (const char* cond : {"tags CONTAINS 'x'", "'x' INSIDE tags"}) {
    const std::string got = answer(store, fmt::format("SELECT * FROM kc WHERE {} EXPLAIN", cond));
    EXPECT_NE(got.find("INDEX kc_tags NOT USED"), std::string::npos) << cond << ": " << got;
    EXPECT_EQ(got.find("NO INDEX FOUND"), std::string::npos) << cond << ": " << got;
    EXPECT_EQ(answer(store, fmt::format("SELECT VALUE id FROM kc WHERE {}", cond)), "[kc:1]") << cond;
  }
  for (const char* cond : {"tags CONTAINSANY ['x']", "tags CONTAINS 1"}) {
    EXPECT_NE(answer(store, fmt::format("SELECT * FROM kc WHERE {} EXPLAIN", cond)).find("Iterate Index"), std::string::npos)
        << cond;
  }
  // A field without an index still finds none.
  EXPECT_NE(answer(store, "SELECT * FROM kc WHERE other CONTAINS 'x' EXPLAIN").find("NO INDEX FOUND"), std::string::npos);
}

}  // namespace engine_idx_planner_knn_every_path_test
}  // namespace tolvane::idx
