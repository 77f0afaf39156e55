// Nearest-neighbour conditions answer alike on every path, whatever the query operand, the other
// indexes of the field and the records: computed query vectors, plain and unique indexes, records
// whose field is no vector of the query's length, integer trees, vectors near the double range,
// the built-in distances, errors naming the query vector, EXPLAIN of a containment, and the records
// of one statement sharing one open tree.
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

// A statement's records share one open tree, written out at its end or before a search of the same
// statement: the rows it takes back (an INSERT row meeting a unique name becomes an update of the
// holder), a search between its writes, an UPDATE of the records a search found and a statement
// that fails all leave the tree answering as the scan without it.
TEST(KnnEveryPath, AStatementsRecordsShareOneTreeThatAnswersAsTheScan) {
  Store store;
  ASSERT_EQ(done(store, "DEFINE INDEX ks_v ON ks FIELDS v MTREE DIMENSION 2 CAPACITY 2;"
                        "DEFINE INDEX ks_name ON ks FIELDS name UNIQUE"),
            "done");
  const auto agree = [&](const std::string& step) {
    for (const char* q : {"[0, 0]", "[5, 5]", "[9, 1]", "[2, 8]"}) {
      const std::string cond = fmt::format("v <|3|> {}", q);
      EXPECT_EQ(answer(store, "SELECT VALUE id FROM ks WHERE " + cond + " ORDER BY id"),
                answer(store, "SELECT VALUE id FROM ks WITH NOINDEX WHERE " + cond + " ORDER BY id"))
          << step << ": " << cond;
    }
  };
  ASSERT_EQ(done(store, "FOR $i IN [1, 2, 3, 4, 5, 6] { CREATE type::thing('ks', $i) SET name = 'n' + <string>$i, "
                        "v = [$i, 10 - $i] RETURN NONE; }"),
            "done");
  agree("a FOR of creates");
  ASSERT_EQ(done(store, "INSERT INTO ks [{id: ks:7, name: 'n7', v: [7, 7]}, {id: ks:8, name: 'n2', v: [0, 1]}, "
                        "{id: ks:9, name: 'n9', v: [1, 1]}] ON DUPLICATE KEY UPDATE v = [0, 1]"),
            "done");
  EXPECT_EQ(answer(store, "SELECT VALUE v FROM ONLY ks:2"), "[0, 1]");
  EXPECT_EQ(answer(store, "SELECT VALUE id FROM ks:8"), "[]");
  agree("an INSERT whose row met a unique name");
  EXPECT_EQ(answer(store, "{ CREATE ks:10 SET name = 'n10', v = [5, 5]; DELETE ks:4; "
                          "LET $near = (SELECT VALUE id FROM ks WHERE v <|2|> [5, 5] ORDER BY id); "
                          "CREATE ks:11 SET name = 'n11', v = [5, 4]; RETURN $near; }"),
            "[ks:5, ks:10]");
  agree("a search between a statement's writes");
  ASSERT_EQ(done(store, "UPDATE ks SET v = [v[0] + 3, v[1]] WHERE v <|3|> [5, 5] RETURN NONE"), "done");
  agree("an UPDATE of what a search found");
  ASSERT_EQ(answer(store, "RETURN count(SELECT * FROM ks)"), "9");
  // The last record's vector has the wrong dimension; the second's name is taken.
  const std::string wrong_dimension =
      answer(store, "FOR $v IN [[12, 0], [13, 0], [1, 2, 3]] { CREATE ks SET name = <string>$v, v = $v; }");
  EXPECT_TRUE(wrong_dimension.starts_with("error: ")) << wrong_dimension;
  EXPECT_TRUE(answer(store, "FOR $i IN [15, 16, 17] { CREATE type::thing('ks', $i) SET name = 'n15', v = [$i, 0]; }")
                  .starts_with("error: "));
  EXPECT_EQ(answer(store, "RETURN count(SELECT * FROM ks)"), "9");
  agree("statements that failed");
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
