// INSERT and RELATE computes over a stand-in pipeline: the work items they hand on, in order,
// the ids they choose, the options the rows see, and that a failing row hands on nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/dbs/options.h"
#include "engine/eval/current_doc.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_insert_relate_test {

using sql::Value;

// Parses INSERT and RELATE texts, computes them over a pipeline that records what it is handed,
// and compares the records or the shown result with what is expected. insert() and relate() build
// a frame from the fixture's context, options and transaction, so a test changes those members
// before the call. The records gather in pipeline_.seen, which merges() and relations() turn into
// texts. Nothing here empties that list between statements, so a test that runs several either
// clears it or expects them all.
template <class T>
T parsed_statement(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().to_string());
  // EXPECT does not leave the function, so after a failed parse an empty statement goes back and
  // the test carries on, already marked as failed.
  if (!q) return T{};
  // std::get_if takes the variant type itself, hence the cast from the statement to its variant
  // base. The pointer looks into q, so the statement is copied out before q ends.
  const auto* s = std::get_if<T>(&static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
  EXPECT_NE(s, nullptr) << text;
  return s != nullptr ? *s : T{};
}

class InsertRelateTest : public IterationTest {
 protected:
  InsertRelateTest() {
    // Every record answers true, which is why a RELATE ONLY of one pair shows "true" further down.
    pipeline_.answer = [](const dbs::ProcessedRecord&) -> Result<Value> { return Value(true); };
  }
  // Without a doc the frame has no current document, as for a statement run on its own.
  Result<Value> insert(const std::string& text, const eval::CurrentDoc* doc = nullptr) {
    const auto s = parsed_statement<sql::InsertStatement>(text);
    return eval::insert_compute(s, dbs::Frame(ctx_, opt_, *txn_, doc), pipeline_);
  }
  Result<Value> relate(const std::string& text) {
    const auto s = parsed_statement<sql::RelateStatement>(text);
    return eval::relate_compute(s, dbs::Frame(ctx_, opt_, *txn_), pipeline_);
  }
  // An error shows its name as well as its message, so the cases check which kind it is and not
  // only its wording.
  static std::string shown(const Result<Value>& r) {
    if (r) return sql::display(*r);
    return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
  }
  // The (from, edge, with) of each related record handed on, as texts.
  std::vector<std::string> relations() const {
    std::vector<std::string> out;
    for (const auto& r : pipeline_.seen) {
      // std::get throws if the record is not a relation, so this suits only tests that ran RELATE.
      const auto& rel = std::get<dbs::RecordValue::Relate>(r.value);
      out.push_back(sql::display(rel.from) + " " + r.thing->tb + " " + sql::display(rel.with));
    }
    return out;
  }
  // The rows handed on for merging, with their ids.
  std::vector<std::string> merges() const {
    std::vector<std::string> out;
    for (const auto& r : pipeline_.seen) {
      // The id and the row's data are shown side by side, because the row keeps its own id field
      // as it was written.
      out.push_back(sql::display(*r.thing) + " " + sql::display(std::get<dbs::RecordValue::Merge>(r.value).data));
    }
    return out;
  }
};

TEST_F(InsertRelateTest, InsertRowsBecomeMergeableItemsInOrder) {
  // The target table wins over the one in a row's id, so other:2 becomes cam:2, and 3.7 is cut to
  // 3. Only the record id is converted: the data still says other:2 and 3.7f.
  ASSERT_TRUE(insert("INSERT INTO cam [{ id: 1, a: 1 }, { id: other:2 }, { id: 'x' }, { id: 3.7 }]").has_value());
  EXPECT_EQ(merges(), (std::vector<std::string>{"cam:1 { a: 1, id: 1 }", "cam:2 { id: other:2 }", "cam:x { id: 'x' }",
                                                "cam:3 { id: 3.7f }"}));
}

TEST_F(InsertRelateTest, ValuesRowsWithoutAnIdGetFreshRandomIds) {
  // The rows have no id field, so insert_row_id gives NONE and an id has to be made for each.
  ASSERT_TRUE(insert("INSERT INTO cam (a) VALUES (1), (2)").has_value());
  ASSERT_EQ(pipeline_.seen.size(), 2u);
  const sql::Id& a = pipeline_.seen[0].thing->id;
  const sql::Id& b = pipeline_.seen[1].thing->id;
  EXPECT_NE(a, b);
  for (const sql::Id* id : {&a, &b}) {
    const auto* text = std::get_if<std::string>(static_cast<const sql::Id::variant*>(id));
    // Asserted because the lines below read through the pointer, which is null when the id is not
    // held as a string.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size(), 20u);
    EXPECT_EQ(text->find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << *text;
  }
}

// The single expression sees the caller's document; VALUES see none.
TEST_F(InsertRelateTest, OnlyTheSingleExpressionSeesTheCurrentDocument) {
  // The document is borrowed, so this value must outlive both inserts.
  const Value doc_value = Value(sql::Object{{{"k", Value(sql::Number{7})}}});
  const auto doc = eval::CurrentDoc::borrowed(doc_value);
  ASSERT_TRUE(insert("INSERT INTO cam { id: 1, k: k }", &doc).has_value());
  ASSERT_TRUE(insert("INSERT INTO cam (id, k) VALUES (2, k)", &doc).has_value());
  // Both statements' records are here, as the list was not cleared. The same k is 7 from the
  // document in the first, and NONE in the second, where insert_compute sets the document to null.
  EXPECT_EQ(merges(), (std::vector<std::string>{"cam:1 { id: 1, k: 7 }", "cam:2 { id: 2, k: NONE }"}));
}

// Every row is settled before the first reaches the pipeline.
TEST_F(InsertRelateTest, AFailingRowHandsOnNoRow) {
  // The failing rows come after good ones, which would show up in the pipeline if rows were handed
  // on as they were made. The decimal 1.5dec is refused as an id, although the float 3.7 is
  // accepted above. An unset parameter gives NONE, which is no table.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"INSERT INTO cam [{ id: 1 }, { id: '' }, { id: 3 }]",
       "error IdInvalid: Found '' for the Record ID but this is not a valid id"},
      {"INSERT INTO cam (id) VALUES (1), (2), ({ THROW 'row' }), (4), (5)", "error Thrown: An error occurred: row"},
      {"INSERT INTO cam [{ id: 1 }, { id: 1.5dec }]",
       "error IdInvalid: Found 1.5dec for the Record ID but this is not a valid id"},
      {"INSERT INTO cam 'text'", "error InsertStatement: Can not execute INSERT statement using value ''text''"},
      {"INSERT INTO $nothing { id: 1 }", "error InsertStatement: Can not execute INSERT statement using value 'NONE'"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(shown(insert(text)), expected) << text;
  }
  // Checked once after the loop: the list is never cleared, so a row from any of the cases would
  // still be in it.
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(InsertRelateTest, WithoutASelectionNothingIsEvaluated) {
  // Default options select no namespace.
  opt_ = dbs::Options();
  // Had the row been computed, the error would be Thrown; NsEmpty shows that the selection is
  // checked first.
  EXPECT_EQ(shown(insert("INSERT INTO cam { id: { THROW 'never' } }")), "error NsEmpty: Specify a namespace to use");
  EXPECT_EQ(shown(relate("RELATE person:one->likes->(SELECT * FROM { THROW 'never' })")), "error NsEmpty: Specify a namespace to use");
}

TEST_F(InsertRelateTest, RelatePairsFromMajorWithFreshEdgeIds) {
  ASSERT_TRUE(relate("RELATE [person:a, person:b]->likes->[cam:c, cam:d]").has_value());
  // The left side is the outer loop: person:a goes through both cams before person:b begins, four
  // pairs in all.
  EXPECT_EQ(relations(), (std::vector<std::string>{"person:a likes cam:c", "person:a likes cam:d", "person:b likes cam:c",
                                                   "person:b likes cam:d"}));
  std::set<std::string> ids;
  for (const auto& r : pipeline_.seen) ids.insert(sql::display(*r.thing));
  // A set drops duplicates, so four entries mean that no two pairs share an edge id.
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(InsertRelateTest, RelateEdgeIds) {
  // Each expected text lists one edge id per pair. An id fixed by the edge or by the data is used
  // for every pair, so two pairs give likes:1 twice. An id naming another table keeps its key but
  // moves to the edge table: other:5 becomes likes:5.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"RELATE person:a->likes:1->[cam:c, cam:d]", "likes:1 likes:1"},
      {"RELATE person:a->likes->cam:c CONTENT { id: 5 }", "likes:5"},
      {"RELATE person:a->likes->cam:c CONTENT { id: other:5 }", "likes:5"},
      {"RELATE person:a->likes->[cam:c, cam:d] SET id = 'k'", "likes:k likes:k"},
      // A record id written as the edge has its list and object parts computed, as CREATE computes
      // a target's: expressions, calls and sub-queries, at any depth.
      {"RELATE person:a->likes:[1 + 1, 'x']->[cam:c, cam:d]", "likes:[2, 'x'] likes:[2, 'x']"},
      {"RELATE person:a->likes:{ n: 2 * 3, of: [cam:c] }->cam:c", "likes:{ n: 6, of: [cam:c] }"},
      {"RELATE person:a->likes:[string::len('abc'), math::max([1, 5])]->cam:c", "likes:[3, 5]"},
      {"RELATE person:a->likes:[[1 + 1], { k: (RETURN 7) }]->cam:c", "likes:[[2], { k: 7 }]"},
  };
  for (const auto& [text, expected] : cases) {
    // Cleared so that the ids gathered below are those of this case alone.
    pipeline_.seen.clear();
    ASSERT_TRUE(relate(text).has_value()) << text;
    std::string got;
    for (const auto& r : pipeline_.seen) got += (got.empty() ? "" : " ") + sql::display(*r.thing);
    EXPECT_EQ(got, expected) << text;
  }
}

// A generator in the edge's id draws a new id for each pair, as the edge table's random ids are.
TEST_F(InsertRelateTest, AGeneratedEdgeIdIsDrawnForEachPair) {
  for (const std::string gen : {"rand()", "ulid()", "uuid()"}) {
    pipeline_.seen.clear();
    ASSERT_TRUE(relate("RELATE person:a->likes:" + gen + "->[cam:c, cam:d]").has_value()) << gen;
    // Two records first, then two distinct ids, so neither a missing pair nor a repeated id can
    // pass.
    ASSERT_EQ(pipeline_.seen.size(), 2u) << gen;
    std::set<std::string> ids;
    for (const auto& r : pipeline_.seen) {
      // The generator must have been replaced by a drawn id before the record is handed on.
      EXPECT_FALSE(std::holds_alternative<sql::Gen>(r.thing->id)) << gen;
      ids.insert(sql::display(*r.thing));
    }
    EXPECT_EQ(ids.size(), 2u) << gen;
  }
}

// A parameter in the edge's id is read from the statement's context.
TEST_F(InsertRelateTest, AParameterInTheEdgeIdIsItsValue) {
  // The parameter is put into the context directly, with no LET. It then serves as the left side
  // and, at two depths, inside the edge's id.
  ctx_.add_value("a", dbs::ContextValue::owned(Value(sql::Thing{"person", sql::Id(std::string("a"))})));
  ASSERT_TRUE(relate("RELATE $a->likes:[$a, { by: $a }]->cam:c").has_value());
  ASSERT_EQ(pipeline_.seen.size(), 1u);
  EXPECT_EQ(sql::display(*pipeline_.seen.front().thing), "likes:[person:a, { by: person:a }]");
}

TEST_F(InsertRelateTest, RelateSidesAndOnly) {
  // Each side must give records: a number, or an object with an id but no table, is refused. ONLY
  // needs exactly one result, so one pair gives the bare value while two pairs or none give an
  // error; without ONLY, an empty side simply gives an empty list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"RELATE [person:a, 3]->likes->cam:c", "error RelateStatement: Can not execute RELATE statement using value '3'"},
      {"RELATE person:a->likes->[cam:c, { id: 'x' }]",
       "error RelateStatement: Can not execute RELATE statement using value '{ id: 'x' }'"},
      {"RELATE person:a->likes->cam:c CONTENT { id: '' }",
       "error IdInvalid: Found '' for the Record ID but this is not a valid id"},
      {"RELATE []->likes->cam:c", "[]"},
      {"RELATE ONLY person:a->likes->cam:c", "true"},
      {"RELATE ONLY person:a->likes->[cam:c, cam:d]",
       "error SingleOnlyOutput: Expected a single result output when using the ONLY keyword"},
      {"RELATE ONLY []->likes->cam:c",
       "error SingleOnlyOutput: Expected a single result output when using the ONLY keyword"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shown(relate(text)), expected) << text;
}

}  // namespace engine_eval_statements_insert_relate_test
}  // namespace tolvane::test
