// The projection of one record, on plain values (no records are read).
#include <gtest/gtest.h>

#include <string>

#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::test {
namespace engine_eval_fields_compute_test {

using sql::Value;

class FieldsTest : public ComputeTest {
 protected:
  // The projection of a SELECT written in query text.
  static sql::Fields fields(const std::string& projection) {
    auto q = syn::parse_query("SELECT " + projection + " FROM x");
    EXPECT_TRUE(q.has_value()) << projection << ": " << (q ? "" : q.error().to_string());
    if (!q) return {};
    const auto& st = static_cast<const sql::StatementVariant&>(q->value.statements.at(0));
    return std::get<sql::SelectStatement>(st).expr;
  }
  static Value json(const std::string& text) { return syn::parse_json(text).value(); }

  std::string project(const sql::Fields& f, const Value* doc_value, bool group = false) {
    if (doc_value == nullptr) return shown(eval::fields_compute(f, dbs::Frame(ctx_, opt_, *txn_), group));
    const auto doc = eval::CurrentDoc::borrowed(*doc_value);
    return shown(eval::fields_compute(f, dbs::Frame(ctx_, opt_, *txn_, &doc), group));
  }
  std::string project(const std::string& projection, const std::string& doc_json, bool group = false) {
    const Value doc = json(doc_json);
    return project(fields(projection), &doc, group);
  }
};

TEST_F(FieldsTest, AllAloneIsTheDocumentAndNoneWithoutOne) {
  EXPECT_EQ(project("*", "{\"a\": 1, \"b\": [2]}"), "{ a: 1, b: [2] }");
  EXPECT_EQ(project(fields("*"), nullptr), "NONE");
}

TEST_F(FieldsTest, ItemsWriteUnderTheirNamesAndTheLaterWriteWins) {
  struct Case {
    std::string projection;
    std::string want;
  };
  const std::string doc = "{\"a\": 1, \"b\": {\"c\": 2}}";
  const std::vector<Case> cases = {
      {"a", "{ a: 1 }"},
      {"a AS x", "{ x: 1 }"},
      {"b.c", "{ b: { c: 2 } }"},
      {"b.c AS y.z", "{ y: { z: 2 } }"},
      {"*, 5 AS a", "{ a: 5, b: { c: 2 } }"},
      {"5 AS a, *", "{ a: 5, b: { c: 2 } }"},
      {"1 AS x, 2 AS x", "{ x: 2 }"},
      {"a + 1", "{ \"a + 1\": 2 }"},
      {"'t'", "{ t: 't' }"},
      {"missing", "{ missing: NONE }"},
  };
  for (const auto& c : cases) EXPECT_EQ(project(c.projection, doc), c.want) << c.projection;
}

TEST_F(FieldsTest, ValueOfOneExpressionIsTheBareValue) {
  const std::string doc = "{\"a\": 1, \"b\": {\"c\": 2}}";
  EXPECT_EQ(project("VALUE b.c", doc), "2");
  EXPECT_EQ(project("VALUE a AS x", doc), "1");
  sql::Fields all = fields("*");
  all.single = true;  // VALUE * is not single: the document comes back
  const Value d = json(doc);
  EXPECT_EQ(project(all, &d), "{ a: 1, b: { c: 2 } }");
}

TEST_F(FieldsTest, AParameterArgumentIsEvaluatedInItsItem) {
  ctx_.add_value("p", dbs::ContextValue::owned(str("v")));
  EXPECT_EQ(project("$p", "{}"), "{ p: 'v' }");
  EXPECT_EQ(project("$p AS q", "{}"), "{ q: 'v' }");
}

TEST_F(FieldsTest, InGroupModeAnAggregateContributesItsFirstArgument) {
  const std::string doc = "{\"x\": 4, \"y\": 1}";
  EXPECT_EQ(project("math::mean(x)", doc, true), "{ \"math::mean\": 4 }");
  EXPECT_EQ(project("math::percentile(x, 90) AS p", doc, true), "{ p: 4 }");
  EXPECT_EQ(project("array::group(y) AS g, x", doc, true), "{ g: 1, x: 4 }");
  // Outside group mode, and for calls that are not aggregates, the call itself is evaluated.
  EXPECT_EQ(project("math::mean(x)", doc, false).rfind("error ", 0), 0u);
  EXPECT_EQ(project("math::mean([x, y])", doc, false), "{ \"math::mean\": 2.5f }");
  EXPECT_EQ(project("math::product(x)", doc, true).rfind("error InvalidArguments", 0), 0u);
  // An aggregate without arguments is evaluated per record.
  EXPECT_EQ(project("count()", doc, true), "{ count: 1 }");
}

TEST_F(FieldsTest, ACustomFunctionNamedLikeAnAggregateIsNeverOne) {
  sql::Fields f;
  f.fields.push_back(sql::Field::Single{Value(sql::Function(sql::Function::Custom{"count", {num(1)}})), {}});
  const Value doc = json("{}");
  // Computed as a call (here without a selected namespace), never as the count aggregate.
  EXPECT_EQ(project(f, &doc, true), "error NsEmpty: Specify a namespace to use");
}

TEST_F(FieldsTest, AnErrorOfAnItemEndsTheProjection) {
  sql::Fields f = fields("a");
  f.fields.push_back(sql::Field::Single{failing(), {}});
  const Value doc = json("{\"a\": 1}");
  EXPECT_EQ(project(f, &doc).rfind("error InvalidModel", 0), 0u);
}

// A path of two named graph steps over a document that is no record: the steps reach nothing,
// but the output fields show where each segment's result goes.
sql::Graph step(std::string table, std::string alias) {
  sql::Graph g;
  g.dir = sql::Dir::Out;
  g.what.tables.push_back(sql::Table{std::move(table)});
  g.alias = sql::idiom_from_name(std::move(alias));
  return g;
}

TEST_F(FieldsTest, APathWithNamedGraphStepsWritesOneFieldPerStep) {
  const Value path(sql::Idiom({sql::Part(step("knows", "k")), sql::Part(step("likes", "l"))}));
  const Value doc = json("{\"a\": 1}");
  sql::Fields f;
  f.fields.push_back(sql::Field::Single{path, {}});
  EXPECT_EQ(project(f, &doc), "{ k: NONE, l: NONE }");
  // With an item alias, the alias also holds each segment's result, the last one kept.
  f.fields[0] = sql::Field::Single{path, sql::idiom_from_name("i")};
  EXPECT_EQ(project(f, &doc), "{ i: NONE, k: NONE, l: NONE }");
  // Even under VALUE the named results go into the output.
  f.single = true;
  EXPECT_EQ(project(f, &doc), "{ i: NONE, k: NONE, l: NONE }");
}

TEST_F(FieldsTest, ComputedFieldNamesEvaluateTheCallFirst) {
  // The call's answer is written under the names its texts give (outside SELECT the answer is the
  // paths themselves).
  EXPECT_EQ(project("type::fields(['a', 'b'])", "{\"a\": 1, \"b\": 2}"), "{ a: a, b: b }");
  EXPECT_EQ(project("type::field('a') AS x", "{\"a\": 1}"), "{ x: a }");
  // The call's own failure ends the projection.
  EXPECT_EQ(project("type::fields(['a', 1])", "{}").rfind("error InvalidArguments", 0), 0u);
  EXPECT_EQ(project("type::field('a..')", "{}").rfind("error InvalidQuery", 0), 0u);
}

}  // namespace engine_eval_fields_compute_test
}  // namespace tolvane::test
