// The fixed orders of the tagged unions and enumerations, and the field tables that generic code
// walks. The orders are part of the stored and key formats: a change here breaks stored data.
#include "engine/sql/describe/model.h"

#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_ast_model_test {

using Names = std::vector<std::string_view>;

// Copies the arm names that the union's description yields into a vector, so that one EXPECT_EQ
// checks spelling, order and count together and prints both lists when they differ.
template <class U>
Names names_of() {
  auto names = describe::union_names<U>();
  return Names(names.begin(), names.end());
}

// Walks the enumerators that Boost.Describe lists for E and collects their names. On the way it
// checks that each value equals its position, so an enum with a gap or an explicit value out of
// step fails even when its names are in the expected order.
template <class E>
Names enumerators_of() {
  Names out;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
    // Here out.size() is the number of names already collected, which is the value the next
    // enumerator must have: 0 for the first, 2 for the third. The check has to come before the
    // push_back, or each value would be compared with its position plus one.
    EXPECT_EQ(static_cast<std::size_t>(d.value), out.size()) << d.name;
    out.push_back(d.name);
  });
  return out;
}

// The record counterpart of names_of: the names come out as the field table spells them, which can
// differ from the C++ member name (delete_ is listed as "delete").
template <class T>
Names fields_of() {
  auto names = describe::field_names<T>();
  return Names(names.begin(), names.end());
}

TEST(Model, ValueVariantsInTheirFixedOrder) {
  // The whole list is compared, so an arm appended at the end fails here as well as a swap or an
  // insertion. An insertion in the middle also shifts the index of every arm after it.
  EXPECT_EQ(names_of<Value>(),
            (Names{"None",     "Null",     "Bool",       "Number", "Strand",   "Duration",
                   "Datetime", "Uuid",     "Array",      "Object", "Geometry", "Bytes",
                   "Thing",    "Param",    "Idiom",      "Table",  "Mock",     "Regex",
                   "Cast",     "Block",    "Range",      "Edges",  "Future",   "Constant",
                   "Function", "Subquery", "Expression", "Query",  "Model"}));
  // The alternatives hold what their names say, and the nine large ones are boxed.
  EXPECT_EQ(Value(Value::Null{}).index(), 1u);
  EXPECT_EQ(Value(true).index(), 2u);
  EXPECT_EQ(Value(Number(std::int64_t{5})).index(), 3u);
  EXPECT_EQ(Value(Strand{"a"}).index(), 4u);
  EXPECT_EQ(Value(Array{}).index(), 8u);
  EXPECT_EQ(Value(Object{}).index(), 9u);
  // Index 12 is the place of "Thing" in the list above, counted from 0; the other samples tie a
  // C++ type to its name in the same way.
  EXPECT_EQ(Value(Thing{"t", Id(std::int64_t{1})}).index(), 12u);
  EXPECT_EQ(Value(Idiom{}).index(), 14u);
  EXPECT_EQ(Value(Table{"t"}).index(), 15u);
  // A plain Cast is passed although the arm stores a Box<Cast>; the construction must still end up
  // at index 18.
  EXPECT_EQ(Value(Cast{}).index(), 18u);
  EXPECT_EQ(Value(Range{}).index(), 20u);
  // A bare enumerator must select the Constant arm, not Bool or Number.
  EXPECT_EQ(Value(Constant::TimeEpoch).index(), 23u);
  EXPECT_EQ(Value(Expression{}).index(), 26u);
  EXPECT_EQ(Value(Query{}).index(), 27u);
  EXPECT_EQ(Value(Model{}).index(), 28u);
  // A default-constructed Value must be None, the arm at index 0.
  EXPECT_EQ(Value().index(), 0u);
  // index() cannot tell a boxed arm from an unboxed one, so the stored types are checked directly,
  // at compile time. Query at 27 is the contrast: it is held in place, without a Box.
  static_assert(std::is_same_v<std::variant_alternative_t<18, ValueVariant>, Box<Cast>>);
  static_assert(std::is_same_v<std::variant_alternative_t<24, ValueVariant>, Box<Function>>);
  static_assert(std::is_same_v<std::variant_alternative_t<25, ValueVariant>, Box<Subquery>>);
  static_assert(std::is_same_v<std::variant_alternative_t<27, ValueVariant>, Query>);
}

TEST(Model, StatementKindsInTheirFixedOrder) {
  EXPECT_EQ(names_of<Statement>(),
            (Names{"Value",  "Analyze", "Begin",  "Break",   "Continue", "Cancel", "Commit",
                   "Create", "Define",  "Delete", "Foreach", "Ifelse",   "Info",   "Insert",
                   "Kill",   "Live",    "Option", "Output",  "Relate",   "Remove", "Select",
                   "Set",    "Show",    "Sleep",  "Update",  "Throw",    "Use"}));
  // These look at the variant's own alternatives instead of the names: both ends (0 and 26) and
  // three places between them. A kind inserted before Define would move DefineStatement from 8 to
  // 9 and stop the build.
  static_assert(std::is_same_v<std::variant_alternative_t<0, StatementVariant>, Value>);
  static_assert(std::is_same_v<std::variant_alternative_t<8, StatementVariant>, DefineStatement>);
  static_assert(std::is_same_v<std::variant_alternative_t<15, StatementVariant>, LiveStatement>);
  static_assert(std::is_same_v<std::variant_alternative_t<20, StatementVariant>, SelectStatement>);
  static_assert(std::is_same_v<std::variant_alternative_t<26, StatementVariant>, UseStatement>);
  // Converting a record to a Statement must pick the arm of that record: Select at 20, and Throw
  // at 25, after Update at 24.
  EXPECT_EQ(Statement(SelectStatement{}).index(), 20u);
  EXPECT_EQ(Statement(ThrowStatement{}).index(), 25u);
}

// Each union numbers its arms on its own, so an index means nothing without its union: Define is 8
// in Statement, 10 in Entry and 9 in Subquery.
TEST(Model, BlockEntriesSubqueriesAndDefinitionsInTheirFixedOrder) {
  EXPECT_EQ(names_of<Entry>(), (Names{"Value", "Set", "Ifelse", "Select", "Create", "Update",
                                      "Delete", "Relate", "Insert", "Output", "Define", "Remove",
                                      "Throw", "Break", "Continue", "Foreach"}));
  static_assert(std::is_same_v<std::variant_alternative_t<15, EntryVariant>, ForeachStatement>);
  EXPECT_EQ(names_of<Subquery>(), (Names{"Value", "Ifelse", "Output", "Select", "Create", "Update",
                                         "Delete", "Relate", "Insert", "Define", "Remove"}));
  static_assert(std::is_same_v<std::variant_alternative_t<9, SubqueryVariant>, DefineStatement>);
  // One list serves both DefineStatement and RemoveStatement, so a kind added to or moved in only
  // one of them fails. The two checks after it sample the stored types, Field at 9 and Model at
  // 12, the last.
  const Names kinds{"Namespace", "Database", "Function", "Analyzer", "Token", "Scope", "Param",
                    "Table",     "Event",    "Field",    "Index",    "User",  "Model"};
  EXPECT_EQ(names_of<DefineStatement>(), kinds);
  EXPECT_EQ(names_of<RemoveStatement>(), kinds);
  static_assert(
      std::is_same_v<std::variant_alternative_t<9, DefineStatementVariant>, DefineFieldStatement>);
  static_assert(
      std::is_same_v<std::variant_alternative_t<12, RemoveStatementVariant>, RemoveModelStatement>);
}

TEST(Model, ValuePartsInTheirFixedOrder) {
  // One row of the table: a label for the failure message, the names read from the type and the
  // names it must have.
  struct Case {
    const char* what;
    Names actual;
    Names expected;
  };
  // Building the table already runs names_of and enumerators_of for every row, so a wrong
  // enumerator value is reported before the loop compares any list. Similar names do not mean
  // equal orders: Euclidean is 2 in Distance but 0 in Distance1.
  const Case cases[] = {
      {"Number", names_of<Number>(), {"Int", "Float", "Decimal"}},
      {"Id", names_of<Id>(), {"Number", "String", "Array", "Object", "Generate"}},
      {"Geometry",
       names_of<Geometry>(),
       {"Point", "Line", "Polygon", "MultiPoint", "MultiLine", "MultiPolygon", "Collection"}},
      {"Bound", names_of<Bound>(), {"Included", "Excluded", "Unbounded"}},
      {"Mock", names_of<Mock>(), {"Count", "Range"}},
      {"Function", names_of<Function>(), {"Normal", "Custom", "Script"}},
      {"Expression", names_of<Expression>(), {"Unary", "Binary"}},
      {"Part",
       names_of<Part>(),
       {"All", "Flatten", "Last", "First", "Field", "Index", "Where", "Graph", "Value", "Start",
        "Method"}},
      {"Kind", names_of<Kind>(), {"Any",      "Null",     "Bool",   "Bytes", "Datetime",
                                  "Decimal",  "Duration", "Float",  "Int",   "Number",
                                  "Object",   "Point",    "String", "Uuid",  "Record",
                                  "Geometry", "Option",   "Either", "Set",   "Array"}},
      {"Distance",
       names_of<Distance>(),
       {"Chebyshev", "Cosine", "Euclidean", "Hamming", "Jaccard", "Manhattan", "Minkowski",
        "Pearson"}},
      {"Field", names_of<Field>(), {"All", "Single"}},
      {"Output", names_of<Output>(), {"None", "Null", "Diff", "After", "Before", "Fields"}},
      {"With", names_of<With>(), {"NoIndex", "Index"}},
      {"Data",
       names_of<Data>(),
       {"EmptyExpression", "SetExpression", "UnsetExpression", "PatchExpression", "MergeExpression",
        "ReplaceExpression", "ContentExpression", "SingleExpression", "ValuesExpression",
        "UpdateExpression"}},
      {"Permission", names_of<Permission>(), {"None", "Full", "Specific"}},
      {"Base", names_of<Base>(), {"Root", "Ns", "Db", "Sc"}},
      {"Index", names_of<Index>(), {"Idx", "Uniq", "Search", "MTree"}},
      {"Scoring", names_of<Scoring>(), {"Bm", "Vs"}},
      {"Distance1",
       names_of<Distance1>(),
       {"Euclidean", "Manhattan", "Cosine", "Hamming", "Minkowski"}},
      {"Filter",
       names_of<Filter>(),
       {"Ascii", "EdgeNgram", "Lowercase", "Ngram", "Snowball", "Uppercase"}},
      {"InfoStatement", names_of<InfoStatement>(), {"Root", "Ns", "Db", "Sc", "Tb", "User"}},
      {"ShowSince", names_of<ShowSince>(), {"Timestamp", "Versionstamp"}},
      {"Level", names_of<iam::Level>(), {"No", "Root", "Namespace", "Database", "Scope"}},
      {"Gen", enumerators_of<Gen>(), {"Rand", "Ulid", "Uuid"}},
      {"Dir", enumerators_of<Dir>(), {"In", "Out", "Both"}},
      {"Tokenizer", enumerators_of<Tokenizer>(), {"Blank", "Camel", "Class", "Punct"}},
      {"VectorType", enumerators_of<VectorType>(), {"F64", "F32", "I64", "I32", "I16"}},
      {"Role", enumerators_of<iam::Role>(), {"Viewer", "Editor", "Owner"}},
      {"Algorithm",
       enumerators_of<Algorithm>(),
       {"EdDSA", "Es256", "Es384", "Es512", "Hs256", "Hs384", "Hs512", "Ps256", "Ps384", "Ps512",
        "Rs256", "Rs384", "Rs512"}},
  };
  // EXPECT_EQ does not stop the test, so one run reports every row that differs, each with its
  // label.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Model, OperatorsInTheirFixedOrder) {
  // Two names stand on each row, so row r, counted from 0, starts at index 2r: "AnyLike" opens row
  // 11 at 22 and "Matches" follows at 23.
  const Names expected{"Neg",         "Not",
                       "Or",          "And",
                       "Tco",         "Nco",
                       "Add",         "Sub",
                       "Mul",         "Div",
                       "Pow",         "Inc",
                       "Dec",         "Ext",
                       "Equal",       "Exact",
                       "NotEqual",    "AllEqual",
                       "AnyEqual",    "Like",
                       "NotLike",     "AllLike",
                       "AnyLike",     "Matches",
                       "LessThan",    "LessThanOrEqual",
                       "MoreThan",    "MoreThanOrEqual",
                       "Contain",     "NotContain",
                       "ContainAll",  "ContainAny",
                       "ContainNone", "Inside",
                       "NotInside",   "AllInside",
                       "AnyInside",   "NoneInside",
                       "Outside",     "Intersects",
                       "Knn"};
  EXPECT_EQ(names_of<Operator>(), expected);
  EXPECT_EQ(Operator(Operator::Matches{}).index(), 23u);
  // Knn is the last arm; index 40 agrees with 41 operators.
  EXPECT_EQ(Operator(Operator::Knn{}).index(), 40u);
}

TEST(Model, EnumerationsCountAndOrder) {
  const Names constants = enumerators_of<Constant>();
  // ASSERT and not EXPECT: front(), back() and [10] below are undefined on a list that is too
  // short, so a wrong count has to leave the test here.
  ASSERT_EQ(constants.size(), 21u);
  EXPECT_EQ(constants.front(), "MathE");
  // A sample from the middle. Together with the position check in enumerators_of it fixes MathInf
  // at the value 10.
  EXPECT_EQ(constants[10], "MathInf");
  EXPECT_EQ(constants.back(), "TimeEpoch");
  const Names languages = enumerators_of<Language>();
  // The same number as kLanguageCount in language_names.h; a new language changes both.
  ASSERT_EQ(languages.size(), 17u);
  EXPECT_EQ(languages.front(), "Arabic");
  EXPECT_EQ(languages.back(), "Turkish");
  const Names kinds = enumerators_of<iam::ResourceKind>();
  ASSERT_EQ(kinds.size(), 15u);
  EXPECT_EQ(kinds.back(), "Actor");
}

TEST(Model, FieldTablesListFieldsInDeclarationOrder) {
  // The order matters as much as the names, since a generic walk visits fields in table order.
  EXPECT_EQ(fields_of<SelectStatement>(),
            (Names{"expr", "omit", "only", "what", "with", "cond", "split", "group", "order",
                   "limit", "start", "fetch", "version", "timeout", "parallel", "explain"}));
  EXPECT_EQ(fields_of<Graph>(), (Names{"dir", "expr", "what", "cond", "split", "group", "order",
                                       "limit", "start", "alias"}));
  EXPECT_EQ(fields_of<LiveStatement>(),
            (Names{"id", "node", "expr", "what", "cond", "fetch", "archived", "session", "auth"}));
  // Keyword-like names keep their spelling.
  EXPECT_EQ(fields_of<DefineFieldStatement>(),
            (Names{"name", "what", "flex", "kind", "value", "assert", "default", "permissions",
                   "comment"}));
  EXPECT_EQ(fields_of<Permissions>(), (Names{"select", "create", "update", "delete"}));
  // "_distance" and "distance" are two separate fields, and the leading underscore stays in the
  // name, unlike the trailing one of delete_.
  EXPECT_EQ(fields_of<MTreeParams>(),
            (Names{"dimension", "_distance", "distance", "vector_type", "capacity", "doc_ids_order",
                   "doc_ids_cache", "mtree_cache"}));
  // A statement without data still has a field table, an empty one, so generic code can walk it
  // like any other.
  EXPECT_TRUE(fields_of<BeginStatement>().empty());
}

TEST(Model, FieldTablesTellRecordsTuplesAndArms) {
  using describe::Shape;
  // The shapes separate records from tuples, and standalone types from the arms of a union
  // (kArmRecord, kArmTuple). Being static, these checks also prove that shape_of can be used in
  // constant expressions.
  static_assert(describe::shape_of<Thing>() == Shape::kRecord);
  static_assert(describe::shape_of<Strand>() == Shape::kTuple);
  static_assert(describe::shape_of<Fields>() == Shape::kTuple);
  static_assert(describe::shape_of<Expression::Binary>() == Shape::kArmRecord);
  static_assert(describe::shape_of<Mock::Count>() == Shape::kArmTuple);
  static_assert(describe::Union<Value> && describe::Union<Part> && !describe::Union<Thing>);
  static_assert(!describe::Described<Part::All>);  // a unit arm
  // type_name gives the bare type name, without the namespace.
  EXPECT_EQ(describe::type_name<DefineEventStatement>(), "DefineEventStatement");
  EXPECT_EQ(describe::type_name<Statement>(), "Statement");
}

// A generic walk over a record's field table: every field visited once, in order, with its value.
TEST(Model, GenericVisitorReadsAStatementThroughItsFieldTable) {
  // Only three of the six fields are set; data, output and timeout stay empty so that the walk
  // meets both filled and unfilled fields.
  CreateStatement create;
  create.only = true;
  create.what.values.push_back(Value(Table{"person"}));
  create.parallel = true;
  std::vector<std::string> seen;
  // The lambda is instantiated once for each field type, so the branches must be `if constexpr`: a
  // bool has no `values` member and would not compile in the second one.
  describe::for_each_field(create, [&](std::string_view name, const auto& field) {
    using F = std::decay_t<decltype(field)>;
    std::string text(name);
    if constexpr (std::is_same_v<F, bool>) {
      text += field ? "=true" : "=false";
    } else if constexpr (std::is_same_v<F, Values>) {
      // For a list only its length is written: the one table pushed above gives "what=1".
      text += "=" + std::to_string(field.values.size());
    } else {
      // The remaining fields are optionals. A field of another type without has_value() would not
      // compile here and needs its own branch.
      text += field.has_value() ? "=some" : "=none";
    }
    seen.push_back(text);
  });
  // The expected order is the declaration order of CreateStatement, with the two flags at its
  // ends.
  EXPECT_EQ(seen, (std::vector<std::string>{"only=true", "what=1", "data=none", "output=none",
                                            "timeout=none", "parallel=true"}));
}

}  // namespace engine_sql_ast_model_test
}  // namespace tolvane::sql
