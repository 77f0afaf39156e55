// Syntax-tree records read back from their serialised JSON shape: every statement kind, every
// definition and removal, the access and index records round-trip through the writer; the named
// readers answer damaged JSON with the decoder's texts.
#include "engine/sql/json/ast_decode.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/json/ast_json.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_json_ast_decode_test {

// Drives the JSON reader from two sides. Records built in memory are written, read back and
// written again through round_trip, which demands both an equal record and an identical text;
// well-formed and damaged JSON texts are fed to the readers and the complete message is compared.
// A third test looks up field keys by name alone. Small helpers supply paths, numbers and
// permissions for the records, while error_of turns a result into one string. The tests share no
// state and can run in any order.
Idiom path(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }
Value int_value(std::int64_t n) { return Value(Number(n)); }
Json parse(std::string_view text) { return Json::parse(text); }

// Folds success and failure into one string, so that a table row can state its outcome as text.
// <ok> marks success; the decoded record itself is not looked at.
template <class T>
std::string error_of(const Decoded<T>& r) {
  return r ? std::string("<ok>") : r.error().message;
}

// Writes `x`, reads the text back as a T: equal, and written again to the same text.
template <class T>
std::function<std::string()> round_trip(T x) {
  // The closure owns x and does the work when called, which is why callers write round_trip(x)()
  // with a second pair of parentheses. An empty string means success; otherwise the text names the
  // stage that failed, preceded by the JSON where there is one.
  return [x = std::move(x)]() -> std::string {
    auto j = ast_to_json(x);
    if (!j) return "write failed";
    // Goes through text rather than handing the Json object on, so that number formatting and
    // string escaping take part in the trip.
    const std::string text = j->dump();
    auto back = ast_from_json<T>(Json::parse(text));
    if (!back) return text + ": " + back.error().message;
    // A field the writer left out would be missing from both texts, so equal text alone would not
    // reveal it; comparing the records does.
    if (!(*back == x)) return text + ": read back another record";
    auto again = ast_to_json(*back);
    if (!again || again->dump() != text) return text + ": written again differently";
    return "";
  };
}

// Each field differs from its neighbour, so that a reader which slipped by one position would
// return another record.
Permissions mixed_permissions() {
  Permissions p;
  p.select = Permission::Full{};
  p.create = Permission::None{};
  p.update = Permission::Specific{Value(true)};
  p.delete_ = Permission::Full{};
  return p;
}

// Builds the larger statements first, then lists one of each kind in the order of the Statement
// alternatives. Many optional clauses are filled, as an absent clause would leave its reader
// unused.
TEST(AstDecode, EveryStatementKindRoundTrips) {
  CreateStatement create;
  create.only = true;
  create.what.values.push_back(Value(Table{"cam_a"}));
  Data::SetExpression set;
  // An item is a triple of path, operator and value, in JSON an array of three; ReaderErrorTexts
  // holds the case of an array with two.
  set.items.emplace_back(path("a"), Operator(Operator::Equal{}), int_value(1));
  create.data = Data(std::move(set));
  create.output = Output(Output::After{});
  create.timeout = Timeout{Duration{5, 0}};
  UpdateStatement update;
  update.what.values.push_back(Value(Thing{"cam_a", Id(std::int64_t{1})}));
  update.data = Data(Data::MergeExpression{Value(Object{})});
  update.cond = Cond{Value(true)};
  update.parallel = true;
  DeleteStatement del;
  del.what.values.push_back(Value(Table{"room_north"}));
  del.output = Output(Output::Diff{});
  RelateStatement relate;
  relate.kind = Value(Table{"sees"});
  relate.from = Value(Thing{"cam_a", Id(std::int64_t{1})});
  relate.with = Value(Thing{"room_north", Id(std::string("r1"))});
  relate.uniq = true;
  InsertStatement insert;
  insert.into = Value(Table{"cam_a"});
  Data::ValuesExpression rows;
  rows.rows.emplace_back();
  rows.rows.back().emplace_back(path("a"), int_value(1));
  rows.rows.back().emplace_back(path("b"), int_value(2));
  insert.data = Data(std::move(rows));
  Data::UpdateExpression on_duplicate;
  on_duplicate.items.emplace_back(path("a"), Operator(Operator::Inc{}), int_value(1));
  insert.update = Data(std::move(on_duplicate));
  insert.ignore = true;
  SelectStatement select;
  select.expr.fields.push_back(Field(Field::All{}));
  select.expr.fields.push_back(Field(Field::Single{Value(path("a")), path("b")}));
  select.omit = Idioms{{path("c")}};
  select.what.values.push_back(Value(Table{"cam_a"}));
  select.with = With(With::Index{{"idx"}});
  select.split = Splits{{Split{path("a")}}};
  select.group = Groups{{Group{path("a")}}};
  select.order = Orders{{Order{path("a"), false, true, true, false}}};
  select.limit = Limit{int_value(10)};
  select.start = Start{int_value(2)};
  select.fetch = Fetchs{{Fetch{path("a")}}};
  // 2024-01-02T03:04:05 with 120 milliseconds. A date travels as RFC 3339 text, so the fraction
  // has to survive both formatting and parsing.
  select.version = Version{Datetime{1704164645, 120'000'000}};
  select.explain = Explain{true};
  LiveStatement live;
  // Different bytes are set in id and node, so that exchanging the two would show.
  live.id.bytes[0] = 0x11;
  live.node.bytes[1] = 0x22;
  live.expr.fields.push_back(Field(Field::All{}));
  live.what = Value(Table{"cam_a"});
  live.cond = Cond{Value(true)};
  live.archived = Uuid{};
  live.session.emplace();
  *live.session = Value(Object{});
  live.auth = iam::Auth{iam::Actor{iam::Resource{"person_one", iam::ResourceKind::Actor, iam::Level(iam::Level::Database{"n", "d"})},
                                   {iam::Role::Editor}}};
  IfelseStatement ifelse;
  ifelse.exprs.emplace_back(Value(true), int_value(1));
  ifelse.close.emplace();
  *ifelse.close = int_value(2);
  ForeachStatement foreach;
  foreach.param = Param{Ident{"x"}};
  foreach.range = Value(Array{{int_value(1)}});
  // A block holds entries instead of statements, so the continue statement is read here through
  // Entry as well as on its own in the list below.
  foreach.block = Block(std::vector<Entry>{Entry(ContinueStatement{})});

  // The position of an element is the index of its alternative, which the loop compares. The first
  // element selects alternative 0, a plain value, by index.
  const std::vector<Statement> statements = {
      Statement(std::in_place_index<0>, Value(true)),
      Statement(AnalyzeStatement(AnalyzeStatement::Idx{Ident{"cam_a"}, Ident{"idx"}})),
      Statement(BeginStatement{}),
      Statement(BreakStatement{}),
      Statement(ContinueStatement{}),
      Statement(CancelStatement{}),
      Statement(CommitStatement{}),
      Statement(create),
      Statement(DefineStatement(DefineNamespaceStatement{7u, Ident{"n"}, Strand{"c"}})),
      Statement(del),
      Statement(foreach),
      Statement(ifelse),
      Statement(InfoStatement(InfoStatement::User{Ident{"u"}, Base(Base::Ns{})})),
      Statement(insert),
      Statement(KillStatement{Value(Uuid{})}),
      Statement(live),
      Statement(OptionStatement{Ident{"IMPORT"}, true}),
      Statement(OutputStatement{int_value(1), Fetchs{{Fetch{path("a")}}}}),
      Statement(relate),
      Statement(RemoveStatement(RemoveModelStatement{Ident{"m"}, "1.0.0"})),
      Statement(select),
      Statement(SetStatement{"x", int_value(1)}),
      Statement(ShowStatement{std::nullopt, ShowSince(ShowSince::Timestamp{Datetime{1704067200, 0}}), std::nullopt}),
      Statement(SleepStatement{Duration{1, 500}}),
      Statement(update),
      Statement(ThrowStatement{Value(Strand{"no"})}),
      Statement(UseStatement{"n", "d"}),
  };
  // One element per kind: 26 statement types and the plain value. A new kind needs an entry at its
  // own position and a higher count here. ASSERT ends the test at once, as the numbering below
  // means little for a list of another length.
  ASSERT_EQ(statements.size(), 27u);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // Together with the count this shows that each kind from 0 to 26 occurs exactly once.
    EXPECT_EQ(statements[i].index(), i);
    EXPECT_EQ(round_trip(statements[i])(), "") << "statement " << i;
  }
  // The same statements inside a query value, through the value readers.
  const Value query(Query{Statements(statements)});
  auto j = value_to_json(query);
  ASSERT_TRUE(j.has_value());
  auto back = value_from_json(std::move(*j));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, query);
}

// In the first test one definition and one removal stand for their whole families; here each of
// the thirteen kinds of both appears, followed by single records that need a trip of their own.
TEST(AstDecode, DefinitionsRemovalsAndRecordsRoundTrip) {
  DefineTableStatement table;
  table.id = 3u;
  table.name = Ident{"room_north"};
  table.drop = true;
  table.view = View{Fields{}, Tables{{Table{"cam_a"}}}, Cond{Value(true)}, Groups{{Group{path("a")}}}};
  table.permissions = mixed_permissions();
  table.changefeed = ChangeFeed{Duration{86400, 0}};
  DefineFieldStatement field;
  field.name = path("a");
  field.what = Ident{"room_north"};
  field.flex = true;
  // A kind inside a kind, held in a Box because a type cannot contain itself directly. In JSON the
  // pair is an array of two, and the reader also takes null as the second element.
  field.kind = Kind(Kind::Set{Box<Kind>(Kind(Kind::Int{})), 3});
  field.assert_.emplace();
  *field.assert_ = Value(true);
  field.default_.emplace();
  *field.default_ = int_value(1);
  field.permissions = mixed_permissions();
  DefineIndexStatement search_index;
  search_index.name = Ident{"ft"};
  search_index.what = Ident{"cam_a"};
  search_index.cols = Idioms{{path("name")}};
  // The eight trailing numbers all differ, so swapping two of them would show. 1.2f has no exact
  // binary form, so the writer must give enough digits for the reader to land on the same float.
  search_index.index = Index(SearchParams{Ident{"simple"}, true, Scoring(Scoring::Bm{1.2f, 0.75f}), 1, 2, 3,
                                                        4, 5, 6, 7, 8});
  MTreeParams mtree;
  mtree.dimension = 4;
  // The two distances, whose names differ by an underscore, get different variants, so taking one
  // key for the other would show. Minkowski also carries a number, while Cosine is given none.
  mtree._distance = Distance1(Distance1::Minkowski{Number(std::int64_t{3})});
  mtree.distance = Distance(Distance::Cosine{});
  mtree.vector_type = VectorType::F32;
  mtree.capacity = 40;
  DefineScopeStatement scope{Ident{"sc"}, "code", Duration{3600, 0}, std::nullopt, std::nullopt, Strand{"s"}};
  scope.signup.emplace();
  *scope.signup = Value(true);
  // A second index definition, for the MTree parameters. The list below has one entry per kind and
  // its index entry uses the search parameters, so this record makes its own trip.
  DefineIndexStatement vector_index{Ident{"vec"}, Ident{"cam_a"}, Idioms{{path("v")}}, Index(mtree),
                                    std::nullopt};

  // Follows the order in which the decoder names the variants in its messages. Position 11, the
  // user, is picked out again below for the subquery, so an entry added before it moves that
  // index.
  const std::vector<DefineStatement> definitions = {
      DefineStatement(DefineNamespaceStatement{std::nullopt, Ident{"n"}, std::nullopt}),
      DefineStatement(DefineDatabaseStatement{1u, Ident{"d"}, Strand{"c"}, ChangeFeed{Duration{60, 0}}}),
      DefineStatement(DefineFunctionStatement{Ident{"f"}, {{Ident{"a"}, Kind(Kind::Int{})}},
                                              Block(std::vector<Entry>{Entry(std::in_place_index<0>, Value(true))}),
                                              std::nullopt, Permission(Permission::Full{})}),
      DefineStatement(DefineAnalyzerStatement{Ident{"simple"}, std::vector<Tokenizer>{Tokenizer::Blank, Tokenizer::Class},
                                              std::vector<Filter>{Filter(Filter::Lowercase{}), Filter(Filter::EdgeNgram{1, 3}),
                                                                  Filter(Filter::Snowball{Language::English})},
                                              std::nullopt}),
      DefineStatement(DefineTokenStatement{Ident{"tk"}, Base(Base::Sc{Ident{"sc"}}), Algorithm::Rs256, "key", std::nullopt}),
      DefineStatement(scope),
      DefineStatement(DefineParamStatement{Ident{"p"}, int_value(1), std::nullopt, Permission(Permission::None{})}),
      DefineStatement(table),
      DefineStatement(DefineEventStatement{Ident{"e"}, Ident{"cam_a"}, Value(true), Values{{Value(Strand{"x"})}}, std::nullopt}),
      DefineStatement(field),
      DefineStatement(search_index),
      DefineStatement(DefineUserStatement{Ident{"person_one"}, Base(Base::Root{}), "hash", "code", {Ident{"owner"}}, std::nullopt}),
      DefineStatement(DefineModelStatement{"h", Ident{"m"}, "1.0.0", std::nullopt, Permission(Permission::Full{})}),
  };
  // Thirteen is also the number of names in the definitions text of ReaderErrorTexts; both change
  // when a kind is added.
  ASSERT_EQ(definitions.size(), 13u);
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    EXPECT_EQ(round_trip(definitions[i])(), "") << "definition " << i;
  }
  EXPECT_EQ(round_trip(vector_index)(), "");

  const std::vector<RemoveStatement> removals = {
      RemoveStatement(RemoveNamespaceStatement{Ident{"n"}}),  RemoveStatement(RemoveDatabaseStatement{Ident{"d"}}),
      RemoveStatement(RemoveFunctionStatement{Ident{"f"}}),   RemoveStatement(RemoveAnalyzerStatement{Ident{"a"}}),
      RemoveStatement(RemoveTokenStatement{Ident{"t"}, Base(Base::Db{})}),
      RemoveStatement(RemoveScopeStatement{Ident{"s"}}),      RemoveStatement(RemoveParamStatement{Ident{"p"}}),
      RemoveStatement(RemoveTableStatement{Ident{"t"}}),      RemoveStatement(RemoveEventStatement{Ident{"e"}, Ident{"t"}}),
      RemoveStatement(RemoveFieldStatement{path("a"), Ident{"t"}}),
      RemoveStatement(RemoveIndexStatement{Ident{"i"}, Ident{"t"}}),
      RemoveStatement(RemoveUserStatement{Ident{"u"}, Base(Base::Sc{Ident{"s"}})}),
      RemoveStatement(RemoveModelStatement{Ident{"m"}, "1"}),
  };
  ASSERT_EQ(removals.size(), 13u);
  for (std::size_t i = 0; i < removals.size(); ++i) {
    EXPECT_EQ(round_trip(removals[i])(), "") << "removal " << i;
  }

  EXPECT_EQ(round_trip(iam::Level(iam::Level::Scope{"n", "d", "s"}))(), "");
  EXPECT_EQ(round_trip(iam::Level(iam::Level::No{}))(), "");
  EXPECT_EQ(round_trip(Scoring(Scoring::Vs{}))(), "");
  // The two ends differ in both respects: an excluded integer id against an included string id.
  EXPECT_EQ(round_trip(Range{"t", Bound(Bound::Excluded{Id(std::int64_t{1})}), Bound(Bound::Included{Id(std::string("z"))})})(), "");
  EXPECT_EQ(round_trip(Subquery(DefineStatement(definitions[11])))(), "");
  EXPECT_EQ(round_trip(Data(Data::PatchExpression{Value(Array{})}))(), "");
  EXPECT_EQ(round_trip(Dir::Both)(), "");
  EXPECT_EQ(round_trip(InfoStatement(InfoStatement::Tb{Ident{"t"}}))(), "");
  // The largest 64-bit unsigned value, 18446744073709551615. It lies beyond the signed range and a
  // double cannot hold it exactly, so the number has to stay an unsigned integer the whole way.
  EXPECT_EQ(round_trip(ShowSince(ShowSince::Versionstamp{std::numeric_limits<std::uint64_t>::max()}))(), "");
}

TEST(AstDecode, ReaderErrorTexts) {
  using Reader = std::function<std::string(Json)>;
  // These wrappers give readers with different result types one signature, so that they fit in a
  // single table. Where ast_decode.h has a named reader it is called; the rest go to the template
  // directly.
  const Reader subquery = [](Json j) { return error_of(subquery_from_json(std::move(j))); };
  const Reader define = [](Json j) { return error_of(define_statement_from_json(std::move(j))); };
  const Reader remove = [](Json j) { return error_of(remove_statement_from_json(std::move(j))); };
  const Reader show = [](Json j) { return error_of(show_statement_from_json(std::move(j))); };
  // With two variants the message joins the names with "or"; with three or more it says "one of".
  const Reader since = [](Json j) { return error_of(ast_from_json<ShowSince>(std::move(j))); };
  const Reader base = [](Json j) { return error_of(base_from_json_value(std::move(j))); };
  // The content of a level such as Database is an array of fixed length. One element short and one
  // too many give different messages, so both have a case.
  const Reader level = [](Json j) { return error_of(level_from_json_value(std::move(j))); };
  const Reader info = [](Json j) { return error_of(info_statement_from_json_value(std::move(j))); };
  const Reader dir = [](Json j) { return error_of(dir_from_json_value(std::move(j))); };
  const Reader data = [](Json j) { return error_of(data_from_json_value(std::move(j))); };
  // Break wraps a unit struct: {"Break":null} is accepted while the bare name is refused, because
  // the variant still counts as one with content.
  const Reader entry = [](Json j) { return error_of(ast_from_json<Entry>(std::move(j))); };
  const Reader kind = [](Json j) { return error_of(ast_from_json<Kind>(std::move(j))); };
  const Reader order = [](Json j) { return error_of(ast_from_json<Order>(std::move(j))); };
  const Reader output = [](Json j) { return error_of(ast_from_json<Output>(std::move(j))); };
  // Keys match case-sensitively: Only names no field and is skipped, so the record is then
  // reported as lacking only.
  const Reader del = [](Json j) { return error_of(ast_from_json<DeleteStatement>(std::move(j))); };
  const Reader thing = [](Json j) { return error_of(ast_from_json<Thing>(std::move(j))); };
  const Reader cast = [](Json j) { return error_of(ast_from_json<Cast>(std::move(j))); };
  const Reader view = [](Json j) { return error_of(ast_from_json<View>(std::move(j))); };
  const Reader model = [](Json j) { return error_of(ast_from_json<Model>(std::move(j))); };
  const Reader permissions = [](Json j) { return error_of(ast_from_json<Permissions>(std::move(j))); };
  const Reader mtree = [](Json j) { return error_of(ast_from_json<MTreeParams>(std::move(j))); };
  // The case with a dimension of 70000 leaves out the remaining fields, yet the range error is
  // what comes back: a field's value is read before absent fields are reported.
  const Reader index = [](Json j) { return error_of(ast_from_json<Index>(std::move(j))); };
  const Reader actor = [](Json j) { return error_of(ast_from_json<iam::Actor>(std::move(j))); };
  const Reader language = [](Json j) { return error_of(ast_from_json<Language>(std::move(j))); };
  const Reader number = [](Json j) { return error_of(ast_from_json<Number>(std::move(j))); };

  const std::string subqueries =
      "one of `Value`, `Ifelse`, `Output`, `Select`, `Create`, `Update`, `Delete`, `Relate`, `Insert`, `Define`, "
      "`Remove`";
  const std::string definitions =
      "one of `Namespace`, `Database`, `Function`, `Analyzer`, `Token`, `Scope`, `Param`, `Table`, `Event`, "
      "`Field`, `Index`, `User`, `Model`";
  // Answers both an empty object and one with two keys. A union given as an object must have
  // exactly one key, so {"Value":"None","Select":{}} is refused instead of one key being chosen.
  const std::string no_single_key = "invalid value: map, expected map with a single key";
  // For a variant that needs content but came as a bare name, such as "Select". The wrongly cased
  // "select" matches no variant and gets the unknown variant message instead.
  const std::string newtype = "invalid type: unit variant, expected newtype variant";
  // The closing brace is left off, so that a case can either end the record or append another key
  // first, as the one with comment does.
  const std::string delete_all = R"({"only":false,"what":[],"cond":null,"output":null,"timeout":null,"parallel":false)";
  struct Case {
    Reader read;
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      // subqueries, definitions and removals
      {subquery, "{\"Delete\":" + delete_all + "}}", "<ok>"},
      {subquery, R"("Select")", newtype},
      {subquery, R"("select")", "unknown variant `select`, expected " + subqueries},
      {subquery, R"({"Value":"None","Select":{}})", no_single_key},
      {subquery, "{}", no_single_key},
      {subquery, "[]", "invalid type: sequence, expected string or map"},
      {subquery, R"({"Define":{"User":{"name":"u","base":"Root","hash":"h","code":"c","roles":[],"comment":null}}})", "<ok>"},
      {define, R"("Namespace")", newtype},
      {define, R"("namespace")", "unknown variant `namespace`, expected " + definitions},
      {define, R"({"Namespace":{"name":"n"},"Database":{"name":"d"}})", no_single_key},
      {define, "5", "invalid type: integer `5`, expected string or map"},
      {define, R"({"User":{"name":"u","base":"Root","hash":"h","roles":[]}})", "missing field `code`"},
      {define, R"({"User":7})", "invalid type: integer `7`, expected struct DefineUserStatement"},
      {define, R"({"Index":"x"})", R"(invalid type: string "x", expected struct DefineIndexStatement)"},
      {remove, R"({"Model":{"name":"m","version":"1"}})", "<ok>"},
      {remove, R"({"User":1})", "invalid type: integer `1`, expected struct RemoveUserStatement"},
      {remove, R"({"Table":true})", "invalid type: boolean `true`, expected struct RemoveTableStatement"},
      {remove, R"({"Table":{"name":"a\u0000"}})", "contained NUL byte"},
      // SHOW and its SINCE
      {show, R"({"table":null,"since":{"Versionstamp":42},"limit":null})", "<ok>"},
      {since, R"({"Versionstamp":18446744073709551615})", "<ok>"},
      {since, R"({"Timestamp":"2024-01-01T00:00:00Z"})", "<ok>"},
      {since, "{}", no_single_key},
      {since, R"({"Since":1})", "unknown variant `Since`, expected `Timestamp` or `Versionstamp`"},
      {since, R"({"versionstamp":1})", "unknown variant `versionstamp`, expected `Timestamp` or `Versionstamp`"},
      {since, R"({"Versionstamp":-1})", "invalid value: integer `-1`, expected u64"},
      {since, R"({"Versionstamp":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {since, R"({"Versionstamp":"42"})", R"(invalid type: string "42", expected u64)"},
      {since, R"({"Timestamp":17})", "invalid type: integer `17`, expected an RFC 3339 formatted date and time string"},
      {since, R"("Timestamp")", newtype},
      {since, "null", "invalid type: null, expected string or map"},
      // the small enumerations
      {base, R"("Root")", "<ok>"},
      {base, R"({"Sc":"admin"})", "<ok>"},
      {base, R"("Sc")", newtype},
      {base, R"("root")", "unknown variant `root`, expected one of `Root`, `Ns`, `Db`, `Sc`"},
      {base, R"({"Sc":"a\u0000"})", "contained NUL byte"},
      {level, R"({"Database":["ns","db"]})", "<ok>"},
      {level, R"({"Database":["ns"]})", "invalid length 1, expected tuple variant Level::Database with 2 elements"},
      {level, R"({"Scope":["n","d","s","x"]})", "invalid length 4, expected fewer elements in array"},
      {info, R"({"User":["u",null]})", "<ok>"},
      {info, R"({"User":["u"]})", "invalid length 1, expected tuple variant InfoStatement::User with 2 elements"},
      {info, R"({"Tb":"t\u0000"})", "contained NUL byte"},
      {dir, R"("Out")", "<ok>"},
      {dir, R"("out")", "unknown variant `out`, expected one of `In`, `Out`, `Both`"},
      {dir, R"({"In":1})", "invalid type: integer `1`, expected unit"},
      {data, R"("EmptyExpression")", "<ok>"},
      {data, R"({"SetExpression":[[[{"Field":"a"}],"Equal"]]})", "invalid length 2, expected a tuple of size 3"},
      {data, R"({"ValuesExpression":[[[[{"Field":"a"}],{"Bool":true}]]]})", "<ok>"},
      {data, R"("SetExpression")", newtype},
      {entry, R"({"Break":null})", "<ok>"},
      {entry, R"("Break")", newtype},
      {entry, R"({"Break":1})", "invalid type: integer `1`, expected unit struct BreakStatement"},
      {kind, R"({"Set":["Int",null]})", "<ok>"},
      {kind, R"({"Set":["Int",null,1]})", "invalid length 3, expected fewer elements in array"},
      {output, R"({"Fields":{"a":1}})", "invalid type: map, expected tuple struct Fields"},
      {language, R"("Turkish")", "<ok>"},
      {language, R"("turkish")",
       "unknown variant `turkish`, expected one of `Arabic`, `Danish`, `Dutch`, `English`, `French`, `German`, "
       "`Greek`, `Hungarian`, `Italian`, `Norwegian`, `Portuguese`, `Romanian`, `Russian`, `Spanish`, `Swedish`, "
       "`Tamil`, `Turkish`"},
      // numbers
      {number, R"({"Float":2})", "<ok>"},
      {number, R"({"Decimal":"0.1"})", "<ok>"},
      {number, R"({"Int":2.5})", "invalid type: floating point `2.5`, expected i64"},
      {number, R"({"Int":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {number, R"({"Decimal":1})", "invalid type: integer `1`, expected a decimal number"},
      {number, R"("Int")", newtype},
      {number, "true", "invalid type: boolean `true`, expected string or map"},
      {number, R"({"Real":1})", "unknown variant `Real`, expected one of `Int`, `Float`, `Decimal`"},
      // keys that name no field are skipped
      {order, R"({"order":[],"direction":true,"weight":3,"random":false,"collate":false,"numeric":false})", "<ok>"},
      {del, delete_all + R"(,"comment":"x"})", "<ok>"},
      {del, R"({"Only":true,"what":[],"parallel":false})", "missing field `only`"},
      // the readers' own names in their texts
      {del, "1", "invalid type: integer `1`, expected struct DeleteStatement"},
      {thing, "1", "invalid type: integer `1`, expected struct Thing"},
      {cast, R"("Int")", R"(invalid type: string "Int", expected tuple struct Cast)"},
      {view, "1", "invalid type: integer `1`, expected struct View"},
      {model, "1", "invalid type: integer `1`, expected struct Model"},
      {permissions, "1", "invalid type: integer `1`, expected struct Permissions"},
      // index parameters and access records
      {index, R"({"MTree":{"dimension":70000}})", "invalid value: integer `70000`, expected u16"},
      {index, R"("Search")", newtype},
      {mtree, R"({"dimension":3,"_distance":"Euclidean","distance":"Euclidean","vector_type":"F128","capacity":40,)"
              R"("doc_ids_order":1,"doc_ids_cache":1,"mtree_cache":1})",
       "unknown variant `F128`, expected one of `F64`, `F32`, `I64`, `I32`, `I16`"},
      {actor, R"({"res":["root","Actor","Root"],"roles":["Owner"]})", "<ok>"},
      {actor, R"({"res":["root","Actor"],"roles":[]})", "invalid length 2, expected tuple struct Resource with 3 elements"},
      {actor, R"({"res":["root","Actor","Root"],"roles":["Admin"]})",
       "unknown variant `Admin`, expected one of `Viewer`, `Editor`, `Owner`"},
  };
  for (const auto& c : cases) {
    // Printing the input identifies the failing row, as the rows have no names. EXPECT lets the
    // remaining rows run.
    EXPECT_EQ(c.read(parse(c.input)), c.message) << c.input;
  }
}

// Calls record_field_identify through its three named forms, with no JSON involved. The answer for
// a key that names no field equals the field count, so it depends on the record: 6 for the delete
// and user statements, 5 for the index statement.
TEST(AstDecode, FieldKeys) {
  struct Case {
    std::function<std::size_t(std::string_view)> identify;
    std::string key;
    std::size_t index;
  };
  // The near misses around timeout, a shorter and a longer word, and Only, which differs from only
  // by case, must give 6 and not the position of the field they resemble. index and roles are
  // tried on both definitions, since each is a field of one and unknown to the other.
  const std::vector<Case> cases = {
      {delete_statement_field_identify, "only", 0},     {delete_statement_field_identify, "parallel", 5},
      {delete_statement_field_identify, "Only", 6},     {delete_statement_field_identify, "time", 6},
      {delete_statement_field_identify, "timeouts", 6}, {delete_statement_field_identify, "comment", 6},
      {define_user_statement_field_identify, "roles", 4}, {define_user_statement_field_identify, "index", 6},
      {define_index_statement_field_identify, "index", 3}, {define_index_statement_field_identify, "roles", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.identify(c.key), c.index) << c.key;
  }
}

}  // namespace engine_sql_json_ast_decode_test
}  // namespace tolvane::sql
