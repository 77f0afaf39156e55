// The serialised JSON shape of syntax-tree records: a golden table, and the secrets of user,
// token and scope definitions kept out of what goes to a client.
#include "engine/sql/json/ast_json.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/ast/subquery.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_json_ast_json_test {

// Pins down the JSON text of syntax-tree records. One table pairs records with the exact text
// expected of them, each row serialising its record through json_of only when the loop reaches it.
// A second test wraps user, scope and token definitions in a Value and writes them through both
// modes of value_into_json, where the secrets must be gone, and through value_to_json, where they
// must remain. The one-part idiom built by path stands in wherever a record needs a field path.
Idiom path(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }

// Rows hold records of different types, so the type is hidden behind one function signature. The
// closure owns its copy of the record, which lets the table be filled from temporaries.
template <class T>
std::function<std::string()> json_of(T x) {
  return [x = std::move(x)]() -> std::string {
    auto j = ast_to_json(x);
    // A failed serialisation becomes text too, so it shows up as a mismatch in its row instead of
    // a read from an empty result.
    return j ? j->dump() : "error: " + j.error().to_string();
  };
}

TEST(AstJson, GoldenForms) {
  Fields projection;
  projection.fields.push_back(Field(Field::All{}));
  // One variant without content and one with: the first prints as the bare name "All", the second
  // as an object under "Single".
  projection.fields.push_back(Field(Field::Single{Value(true), path("a")}));

  LiveStatement live;
  // The first and last bytes are set to different values so that a reversed byte order or a lost
  // leading zero would show: 0xAB must open the text as "ab" and 0x01 must close it as "01".
  live.id.bytes[0] = 0xAB;
  live.node.bytes[15] = 0x01;
  live.what = Value(Table{"cam_a"});

  DefineTokenStatement token;
  token.name = Ident{"tk"};
  token.base = Base(Base::Db{});
  token.kind = Algorithm::Hs512;
  // Expected in the output, because ast_to_json writes the in-process shape.
  token.code = "k";

  struct Case {
    std::string name;
    std::function<std::string()> json;
    std::string expected;
  };
  // The comparison is on the whole text, so adding, renaming or moving a field of one of these
  // records changes its row. Default records show how absence is written: null for an empty
  // optional, "None" for an empty Value.
  const std::vector<Case> cases = {
      {"UPDATE without WHERE", json_of(UpdateStatement{}),
       R"({"only":false,"what":[],"data":null,"cond":null,"output":null,"timeout":null,"parallel":false})"},
      {"CREATE", json_of(CreateStatement{}),
       R"({"only":false,"what":[],"data":null,"output":null,"timeout":null,"parallel":false})"},
      {"RELATE", json_of(RelateStatement{}),
       R"({"only":false,"kind":"None","from":"None","with":"None","uniq":false,"data":null,"output":null,"timeout":null,"parallel":false})"},
      {"INSERT", json_of(InsertStatement{}),
       R"({"into":"None","data":"EmptyExpression","ignore":false,"update":null,"output":null,"timeout":null,"parallel":false})"},
      {"SELECT", json_of(SelectStatement{}),
       R"({"expr":[[],false],"omit":null,"only":false,"what":[],"with":null,"cond":null,"split":null,"group":null,"order":null,"limit":null,"start":null,"fetch":null,"version":null,"timeout":null,"parallel":false,"explain":null})"},
      {"LIVE", json_of(live),
       R"({"id":"ab000000-0000-0000-0000-000000000000","node":"00000000-0000-0000-0000-000000000001","expr":[[],false],"what":{"Table":"cam_a"},"cond":null,"fetch":null,"archived":null,"session":null,"auth":null})"},
      {"Fields * and true AS a", json_of(projection), R"([["All",{"Single":{"expr":{"Bool":true},"alias":[{"Field":"a"}]}}],false])"},
      {"Graph", json_of(Graph{}),
       R"({"dir":"In","expr":[[],false],"what":[],"cond":null,"split":null,"group":null,"order":null,"limit":null,"start":null,"alias":null})"},
      {"Order", json_of(Order{path("a"), false, false, true, false}),
       R"({"order":[{"Field":"a"}],"random":false,"collate":false,"numeric":true,"direction":false})"},
      {"Data empty", json_of(Data{}), R"("EmptyExpression")"},
      {"Data UNSET a", json_of(Data(Data::UnsetExpression{{path("a")}})), R"({"UnsetExpression":[[{"Field":"a"}]]})"},
      {"Part Last", json_of(Part(Part::Last{})), R"("Last")"},
      {"Part [3]", json_of(Part(Part::Index{Number(std::int64_t{3})})), R"({"Index":{"Int":3}})"},
      {"Part .len()", json_of(Part(Part::Method{"len", {}})), R"({"Method":["len",[]]})"},
      {"BEGIN", json_of(Statement(BeginStatement{})), R"({"Begin":null})"},
      {"a value statement", json_of(Statement(std::in_place_index<0>, Value(true))), R"({"Value":{"Bool":true}})"},
      {"USE NS a", json_of(UseStatement{"a", std::nullopt}), R"({"ns":"a","db":null})"},
      {"SHOW", json_of(ShowStatement{Table{"t"}, ShowSince(ShowSince::Versionstamp{5}), 10u}),
       R"({"table":"t","since":{"Versionstamp":5},"limit":10})"},
      {"SLEEP", json_of(SleepStatement{Duration{1, 5}}), R"({"duration":{"secs":1,"nanos":5}})"},
      {"Language", json_of(Language::English), R"("English")"},
      {"Bm with NaN", json_of(Scoring(Scoring::Bm{std::numeric_limits<float>::quiet_NaN(), 0.75f})),
       R"({"Bm":{"k1":null,"b":0.75}})"},
      {"Base Sc", json_of(Base(Base::Sc{Ident{"s"}})), R"({"Sc":"s"})"},
      {"Level Database", json_of(iam::Level(iam::Level::Database{"n", "d"})), R"({"Database":["n","d"]})"},
      {"REMOVE FIELD", json_of(RemoveFieldStatement{path("a"), Ident{"t"}}), R"({"name":[{"Field":"a"}],"what":"t"})"},
      {"DEFINE TOKEN in process", json_of(token),
       R"({"name":"tk","base":"Db","kind":"Hs512","code":"k","comment":null})"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.json(), c.expected) << c.name;
  }
}

// A definition inside a value sent to a client carries no password hash and no signing or sign-in
// code; the in-process shape keeps them so that the record reads back whole.
TEST(AstJson, SecretsNeverReachAClient) {
  // Every hidden text set in this test contains the word "secret" and no name does, so a single
  // search finds any leak. Keep to that when adding a definition.
  DefineUserStatement user;
  user.name = Ident{"person_one"};
  user.base = Base(Base::Root{});
  user.hash = "secret-hash";
  user.code = "secret-code";
  DefineScopeStatement scope;
  scope.name = Ident{"sc"};
  scope.code = "scope-secret";
  DefineTokenStatement token;
  token.name = Ident{"tk"};
  token.code = "token-secret";

  for (const auto& def : {DefineStatement(user), DefineStatement(scope), DefineStatement(token)}) {
    // Index 9 has to be the Define alternative of Subquery, as the exact text at the end of the
    // test shows; reordering the alternatives means changing it here.
    const Value v(Subquery(std::in_place_index<9>, def));
    auto plain = value_into_json(v, false);
    ASSERT_TRUE(plain.has_value());
    const std::string text = plain->dump();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    auto readable = value_into_json(v, true);
    ASSERT_TRUE(readable.has_value());
    EXPECT_EQ(readable->dump().find("secret"), std::string::npos);
    // The counterpart check: it proves the secrets were really in the value, so their absence
    // above is not just an empty field.
    auto tagged = value_to_json(v);
    ASSERT_TRUE(tagged.has_value());
    EXPECT_NE(tagged->dump().find("secret"), std::string::npos);
  }
  // The exact text shows that hidden fields keep their place and are written as null, not dropped.
  auto plain = value_into_json(Value(Subquery(std::in_place_index<9>, DefineStatement(user))), false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->dump(),
            R"({"Define":{"User":{"name":"person_one","base":"Root","hash":null,"code":null,"roles":[],"comment":null}}})");
}

}  // namespace engine_sql_json_ast_json_test
}  // namespace tolvane::sql
