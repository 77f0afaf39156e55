// Field tables of every record and union of the value model, the syntax tree and the authentication
// records that statements carry. See core.h for the shapes.
#pragma once

#include "engine/iam/types/auth.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/describe/core.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"

namespace tolvane::iam {

// Enums get a list of enumerators instead of a field table, so they satisfy DescribedEnum but not
// Shaped. Nothing here checks the list for completeness: an enumerator left out of it still
// compiles and is simply missing when the enumerators are walked.
BOOST_DESCRIBE_ENUM(Role, Viewer, Editor, Owner)
BOOST_DESCRIBE_ENUM(ResourceKind, Any, Namespace, Database, Scope, Table, Document, Option,
                    Function, Analyzer, Parameter, Model, Event, Field, Index, Actor)
namespace arms::level {
// Reopens the arms' own namespace because the shape and type-name functions are found by
// argument-dependent lookup on a `const T*`; described from an unrelated namespace, an arm would
// not count as Shaped. Fields go by position: in Scope, `ns` is 0 and `sc` is 2.
TOLVANE_DESCRIBE_ARM_TUPLE(Namespace, (ns))
TOLVANE_DESCRIBE_ARM_TUPLE(Database, (ns, db))
TOLVANE_DESCRIBE_ARM_TUPLE(Scope, (ns, db, sc))
}  // namespace arms::level
// Names line up with the alternatives by variant index, so a Level whose index() is 2 is called
// "Namespace". The macro's static_assert compares counts only: five names in the wrong order still
// compile and mislabel values.
TOLVANE_DESCRIBE_UNION(Level, "No", "Root", "Namespace", "Database", "Scope")
TOLVANE_DESCRIBE_TUPLE(Resource, (id, kind, level))
TOLVANE_DESCRIBE_RECORD(Actor, (res, roles))
TOLVANE_DESCRIBE_RECORD(Auth, (actor))

}  // namespace tolvane::iam

namespace tolvane::sql {

// Value and its payloads.
TOLVANE_DESCRIBE_UNION(Value, "None", "Null", "Bool", "Number", "Strand", "Duration", "Datetime",
                       "Uuid", "Array", "Object", "Geometry", "Bytes", "Thing", "Param", "Idiom",
                       "Table", "Mock", "Regex", "Cast", "Block", "Range", "Edges", "Future",
                       "Constant", "Function", "Subquery", "Expression", "Query", "Model")
TOLVANE_DESCRIBE_UNION(Number, "Int", "Float", "Decimal")
TOLVANE_DESCRIBE_TUPLE(Strand, (value))
TOLVANE_DESCRIBE_TUPLE(Ident, (value))
TOLVANE_DESCRIBE_TUPLE(Table, (value))
TOLVANE_DESCRIBE_TUPLE(Tables, (tables))
TOLVANE_DESCRIBE_TUPLE(Script, (value))
TOLVANE_DESCRIBE_TUPLE(Param, (value))
TOLVANE_DESCRIBE_RECORD(Duration, (secs, nanos))
TOLVANE_DESCRIBE_RECORD(Datetime, (secs, nanos))
TOLVANE_DESCRIBE_TUPLE(Uuid, (bytes))
TOLVANE_DESCRIBE_TUPLE(Array, (values))
TOLVANE_DESCRIBE_TUPLE(Object, (entries))
TOLVANE_DESCRIBE_TUPLE(Bytes, (bytes))
namespace geo {
// Point and Polygon are records, whose fields go by name, while the other shapes here are
// one-field tuples and so newtypes. Switching between RECORD and TUPLE changes what shape_of()
// tells generic code, even with the same fields.
TOLVANE_DESCRIBE_RECORD(Point, (x, y))
TOLVANE_DESCRIBE_TUPLE(Line, (points))
TOLVANE_DESCRIBE_RECORD(Polygon, (exterior, interiors))
TOLVANE_DESCRIBE_TUPLE(MultiPoint, (points))
TOLVANE_DESCRIBE_TUPLE(MultiLine, (lines))
TOLVANE_DESCRIBE_TUPLE(MultiPolygon, (polygons))
TOLVANE_DESCRIBE_TUPLE(Collection, (geometries))
}  // namespace geo
TOLVANE_DESCRIBE_UNION(Geometry, "Point", "Line", "Polygon", "MultiPoint", "MultiLine",
                       "MultiPolygon", "Collection")
BOOST_DESCRIBE_ENUM(Gen, Rand, Ulid, Uuid)
TOLVANE_DESCRIBE_UNION(Id, "Number", "String", "Array", "Object", "Generate")
TOLVANE_DESCRIBE_RECORD(Thing, (tb, id))
TOLVANE_DESCRIBE_TUPLE(Idiom, (parts))
namespace arms::mock {
// Inside arms::mock the name Range means the arm with fields (tb, from, to); sql::Range, with (tb,
// beg, end), is a different type, described as a record further down.
TOLVANE_DESCRIBE_ARM_TUPLE(Count, (tb, count))
TOLVANE_DESCRIBE_ARM_TUPLE(Range, (tb, from, to))
}  // namespace arms::mock
TOLVANE_DESCRIBE_UNION(Mock, "Count", "Range")
TOLVANE_DESCRIBE_TUPLE(Cast, (kind, value))
TOLVANE_DESCRIBE_TUPLE(Block, (entries))
namespace arms::bound {
TOLVANE_DESCRIBE_ARM_TUPLE(Included, (id))
TOLVANE_DESCRIBE_ARM_TUPLE(Excluded, (id))
}  // namespace arms::bound
// Unbounded has no field table in arms::bound. By the rules in core.h an empty struct without one
// is a unit variant, so giving it a table would change how it is classed.
TOLVANE_DESCRIBE_UNION(Bound, "Included", "Excluded", "Unbounded")
TOLVANE_DESCRIBE_RECORD(Range, (tb, beg, end))
BOOST_DESCRIBE_ENUM(Dir, In, Out, Both)
TOLVANE_DESCRIBE_RECORD(Edges, (dir, from, what))
TOLVANE_DESCRIBE_TUPLE(Future, (value))
BOOST_DESCRIBE_ENUM(Constant, MathE, MathFrac1Pi, MathFrac1Sqrt2, MathFrac2Pi, MathFrac2SqrtPi,
                    MathFracPi2, MathFracPi3, MathFracPi4, MathFracPi6, MathFracPi8, MathInf,
                    MathLn10, MathLn2, MathLog102, MathLog10E, MathLog210, MathLog2E, MathPi,
                    MathSqrt2, MathTau, TimeEpoch)
namespace arms::function {
// Normal and Custom share the layout (name, args). Script here is the arm with two positional
// fields, not the newtype Script(value) described above.
TOLVANE_DESCRIBE_ARM_TUPLE(Normal, (name, args))
TOLVANE_DESCRIBE_ARM_TUPLE(Custom, (name, args))
TOLVANE_DESCRIBE_ARM_TUPLE(Script, (source, args))
}  // namespace arms::function
TOLVANE_DESCRIBE_UNION(Function, "Normal", "Custom", "Script")
namespace arms::expression {
// These are arm records, so the member names are part of the table: for Binary, field_names()
// gives "l", "o" and "r", and renaming a member renames the field for generic code. In an arm
// tuple the payload goes by position instead.
TOLVANE_DESCRIBE_ARM_RECORD(Unary, (o, v))
TOLVANE_DESCRIBE_ARM_RECORD(Binary, (l, o, r))
}  // namespace arms::expression
TOLVANE_DESCRIBE_UNION(Expression, "Unary", "Binary")
TOLVANE_DESCRIBE_TUPLE(Query, (value))
TOLVANE_DESCRIBE_TUPLE(Statements, (statements))
TOLVANE_DESCRIBE_RECORD(Model, (name, version, args))
TOLVANE_DESCRIBE_TUPLE(Values, (values))

// Kinds, operators, distances.
namespace arms::kind {
// Set and Array both hold `kind` at position 0 and `max` at 1. Array and Geometry in this block
// are arms of Kind, distinct from the value types of the same names.
TOLVANE_DESCRIBE_ARM_TUPLE(Record, (tables))
TOLVANE_DESCRIBE_ARM_TUPLE(Geometry, (names))
TOLVANE_DESCRIBE_ARM_TUPLE(Option, (kind))
TOLVANE_DESCRIBE_ARM_TUPLE(Either, (kinds))
TOLVANE_DESCRIBE_ARM_TUPLE(Set, (kind, max))
TOLVANE_DESCRIBE_ARM_TUPLE(Array, (kind, max))
}  // namespace arms::kind
// Twenty names: the first fourteen, "Any" to "Uuid", have no table in arms::kind, and the six from
// "Record" (index 14) to "Array" (index 19) follow the order of the arms above.
TOLVANE_DESCRIBE_UNION(Kind, "Any", "Null", "Bool", "Bytes", "Datetime", "Decimal", "Duration",
                       "Float", "Int", "Number", "Object", "Point", "String", "Uuid", "Record",
                       "Geometry", "Option", "Either", "Set", "Array")
namespace arms::distance {
TOLVANE_DESCRIBE_ARM_TUPLE(Minkowski, (order))
}  // namespace arms::distance
// Minkowski, at index 6, is the one name here with a table in arms::distance. Distance1 below is a
// separate union with its own order, so indices do not carry over: "Cosine" is 1 here and 2 there.
TOLVANE_DESCRIBE_UNION(Distance, "Chebyshev", "Cosine", "Euclidean", "Hamming", "Jaccard",
                       "Manhattan", "Minkowski", "Pearson")
namespace arms::op {
TOLVANE_DESCRIBE_ARM_TUPLE(Matches, (reference))
TOLVANE_DESCRIBE_ARM_TUPLE(Knn, (k, distance))
}  // namespace arms::op
// There are 41 names, with the two arms described above at index 23 ("Matches") and 40 ("Knn"). An
// alternative inserted in the middle of the variant needs its name at the same place in this list;
// appending the name instead would satisfy the count check and shift the labels from that point
// on.
TOLVANE_DESCRIBE_UNION(Operator, "Neg", "Not", "Or", "And", "Tco", "Nco", "Add", "Sub", "Mul",
                       "Div", "Pow", "Inc", "Dec", "Ext", "Equal", "Exact", "NotEqual", "AllEqual",
                       "AnyEqual", "Like", "NotLike", "AllLike", "AnyLike", "Matches", "LessThan",
                       "LessThanOrEqual", "MoreThan", "MoreThanOrEqual", "Contain", "NotContain",
                       "ContainAll", "ContainAny", "ContainNone", "Inside", "NotInside",
                       "AllInside", "AnyInside", "NoneInside", "Outside", "Intersects", "Knn")

// Paths and clauses.
namespace arms::part {
// Field is the part that is_id_path() in data_record_id.cpp looks for. Start here is an arm of
// Part; the Start tuple among the clauses below is another type.
TOLVANE_DESCRIBE_ARM_TUPLE(Field, (name))
TOLVANE_DESCRIBE_ARM_TUPLE(Index, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(Where, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(Start, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(Method, (name, args))
}  // namespace arms::part
TOLVANE_DESCRIBE_UNION(Part, "All", "Flatten", "Last", "First", "Field", "Index", "Where", "Graph",
                       "Value", "Start", "Method")
TOLVANE_DESCRIBE_RECORD(Graph, (dir, expr, what, cond, split, group, order, limit, start, alias))
namespace arms::field {
// An arm record, so `expr` and `alias` are found by name. The Fields tuple below is positional,
// and having two members, `fields` and `single`, it is not a newtype.
TOLVANE_DESCRIBE_ARM_RECORD(Single, (expr, alias))
}  // namespace arms::field
TOLVANE_DESCRIBE_UNION(Field, "All", "Single")
TOLVANE_DESCRIBE_TUPLE(Fields, (fields, single))
TOLVANE_DESCRIBE_TUPLE(Cond, (value))
TOLVANE_DESCRIBE_TUPLE(Limit, (value))
TOLVANE_DESCRIBE_TUPLE(Start, (value))
TOLVANE_DESCRIBE_TUPLE(Version, (value))
TOLVANE_DESCRIBE_TUPLE(Timeout, (value))
TOLVANE_DESCRIBE_TUPLE(Explain, (value))
TOLVANE_DESCRIBE_TUPLE(Split, (value))
TOLVANE_DESCRIBE_TUPLE(Splits, (splits))
TOLVANE_DESCRIBE_TUPLE(Group, (value))
TOLVANE_DESCRIBE_TUPLE(Groups, (groups))
TOLVANE_DESCRIBE_TUPLE(Fetch, (value))
TOLVANE_DESCRIBE_TUPLE(Fetchs, (fetchs))
TOLVANE_DESCRIBE_RECORD(Order, (order, random, collate, numeric, direction))
TOLVANE_DESCRIBE_TUPLE(Orders, (orders))
TOLVANE_DESCRIBE_TUPLE(Idioms, (idioms))
namespace arms::with {
// Index names several types: this arm of With, an arm of Part and the union sql::Index. The
// enclosing namespace picks the type, but type_name() gives "Index" for all three, so that text
// alone does not identify a type.
TOLVANE_DESCRIBE_ARM_TUPLE(Index, (names))
}  // namespace arms::with
TOLVANE_DESCRIBE_UNION(With, "NoIndex", "Index")
TOLVANE_DESCRIBE_UNION(Output, "None", "Null", "Diff", "After", "Before", "Fields")
namespace arms::data {
// SetExpression and UpdateExpression both call their field `items`; data_record_id() unpacks each
// SET item as path, op and value.
TOLVANE_DESCRIBE_ARM_TUPLE(SetExpression, (items))
TOLVANE_DESCRIBE_ARM_TUPLE(UnsetExpression, (idioms))
TOLVANE_DESCRIBE_ARM_TUPLE(PatchExpression, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(MergeExpression, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(ReplaceExpression, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(ContentExpression, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(SingleExpression, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(ValuesExpression, (rows))
TOLVANE_DESCRIBE_ARM_TUPLE(UpdateExpression, (items))
}  // namespace arms::data
// EmptyExpression, at index 0, has no arm table, and the described arms follow at 1 to 9 in the
// order above. data_record_id() picks alternatives by type with std::get_if, so it does not depend
// on these names.
TOLVANE_DESCRIBE_UNION(Data, "EmptyExpression", "SetExpression", "UnsetExpression",
                       "PatchExpression", "MergeExpression", "ReplaceExpression",
                       "ContentExpression", "SingleExpression", "ValuesExpression",
                       "UpdateExpression")
namespace arms::permission {
TOLVANE_DESCRIBE_ARM_TUPLE(Specific, (value))
}  // namespace arms::permission
// In the Permissions record below, `delete_` has its underscore because `delete` is a keyword, and
// field_name() turns it into "delete". Sorted by name the fields run create, delete, select,
// update, so fields_in_key_order() gives {1, 3, 0, 2}.
TOLVANE_DESCRIBE_UNION(Permission, "None", "Full", "Specific")
TOLVANE_DESCRIBE_RECORD(Permissions, (select, create, update, delete_))
namespace arms::base {
TOLVANE_DESCRIBE_ARM_TUPLE(Sc, (name))
}  // namespace arms::base
TOLVANE_DESCRIBE_UNION(Base, "Root", "Ns", "Db", "Sc")
TOLVANE_DESCRIBE_RECORD(View, (expr, what, cond, group))
TOLVANE_DESCRIBE_RECORD(ChangeFeed, (expiry))
BOOST_DESCRIBE_ENUM(Algorithm, EdDSA, Es256, Es384, Es512, Hs256, Hs384, Hs512, Ps256, Ps384, Ps512,
                    Rs256, Rs384, Rs512)
BOOST_DESCRIBE_ENUM(Tokenizer, Blank, Camel, Class, Punct)
BOOST_DESCRIBE_ENUM(Language, Arabic, Danish, Dutch, English, French, German, Greek, Hungarian,
                    Italian, Norwegian, Portuguese, Romanian, Russian, Spanish, Swedish, Tamil,
                    Turkish)
namespace arms::filter {
// EdgeNgram and Ngram have `min` at position 0 and `max` at 1. Listing them the other way round
// would still compile but swap what generic code sees at each position.
TOLVANE_DESCRIBE_ARM_TUPLE(EdgeNgram, (min, max))
TOLVANE_DESCRIBE_ARM_TUPLE(Ngram, (min, max))
TOLVANE_DESCRIBE_ARM_TUPLE(Snowball, (language))
}  // namespace arms::filter
TOLVANE_DESCRIBE_UNION(Filter, "Ascii", "EdgeNgram", "Lowercase", "Ngram", "Snowball", "Uppercase")
namespace arms::scoring {
// for_each_field() visits `k1` and then `b`, as listed; by name `b` sorts first, so
// fields_in_key_order() returns {1, 0}.
TOLVANE_DESCRIBE_ARM_RECORD(Bm, (k1, b))
}  // namespace arms::scoring
TOLVANE_DESCRIBE_UNION(Scoring, "Bm", "Vs")
namespace arms::distance1 {
// Same name and field as arms::distance::Minkowski but a distinct type, hence a table of its own;
// type_name() returns "Minkowski" for both.
TOLVANE_DESCRIBE_ARM_TUPLE(Minkowski, (order))
}  // namespace arms::distance1
// In the MTreeParams record below, `_distance` and `distance` stay two separate fields, because
// field_name() drops a trailing underscore but keeps a leading one. In key order `_distance` comes
// first, as the underscore sorts before lower-case letters in ASCII.
TOLVANE_DESCRIBE_UNION(Distance1, "Euclidean", "Manhattan", "Cosine", "Hamming", "Minkowski")
BOOST_DESCRIBE_ENUM(VectorType, F64, F32, I64, I32, I16)
TOLVANE_DESCRIBE_RECORD(SearchParams,
                        (az, hl, sc, doc_ids_order, doc_lengths_order, postings_order, terms_order,
                         doc_ids_cache, doc_lengths_cache, postings_cache, terms_cache))
TOLVANE_DESCRIBE_RECORD(MTreeParams, (dimension, _distance, distance, vector_type, capacity,
                                      doc_ids_order, doc_ids_cache, mtree_cache))
TOLVANE_DESCRIBE_UNION(Index, "Idx", "Uniq", "Search", "MTree")

// Block entries, subqueries and statements.
TOLVANE_DESCRIBE_UNION(Entry, "Value", "Set", "Ifelse", "Select", "Create", "Update", "Delete",
                       "Relate", "Insert", "Output", "Define", "Remove", "Throw", "Break",
                       "Continue", "Foreach")
TOLVANE_DESCRIBE_UNION(Subquery, "Value", "Ifelse", "Output", "Select", "Create", "Update",
                       "Delete", "Relate", "Insert", "Define", "Remove")
TOLVANE_DESCRIBE_UNION(Statement, "Value", "Analyze", "Begin", "Break", "Continue", "Cancel",
                       "Commit", "Create", "Define", "Delete", "Foreach", "Ifelse", "Info",
                       "Insert", "Kill", "Live", "Option", "Output", "Relate", "Remove", "Select",
                       "Set", "Show", "Sleep", "Update", "Throw", "Use")
namespace arms::analyze {
TOLVANE_DESCRIBE_ARM_TUPLE(Idx, (table, index))
}  // namespace arms::analyze
// A union with a single alternative, so its list has one name. The five statements after it have
// empty tables: they are records with a field_count of 0, so is_record_with_fields() is false for
// them, yet having a table keeps them from being classed as unit variants.
TOLVANE_DESCRIBE_UNION(AnalyzeStatement, "Idx")
TOLVANE_DESCRIBE_RECORD(BeginStatement, ())
TOLVANE_DESCRIBE_RECORD(BreakStatement, ())
TOLVANE_DESCRIBE_RECORD(ContinueStatement, ())
TOLVANE_DESCRIBE_RECORD(CancelStatement, ())
TOLVANE_DESCRIBE_RECORD(CommitStatement, ())
TOLVANE_DESCRIBE_RECORD(CreateStatement, (only, what, data, output, timeout, parallel))
TOLVANE_DESCRIBE_RECORD(UpdateStatement, (only, what, data, cond, output, timeout, parallel))
TOLVANE_DESCRIBE_RECORD(DeleteStatement, (only, what, cond, output, timeout, parallel))
TOLVANE_DESCRIBE_RECORD(RelateStatement,
                        (only, kind, from, with, uniq, data, output, timeout, parallel))
TOLVANE_DESCRIBE_RECORD(InsertStatement, (into, data, ignore, update, output, timeout, parallel))
TOLVANE_DESCRIBE_RECORD(SelectStatement, (expr, omit, only, what, with, cond, split, group, order,
                                          limit, start, fetch, version, timeout, parallel, explain))
TOLVANE_DESCRIBE_RECORD(OutputStatement, (what, fetch))
TOLVANE_DESCRIBE_RECORD(IfelseStatement, (exprs, close))
TOLVANE_DESCRIBE_RECORD(ForeachStatement, (param, range, block))
TOLVANE_DESCRIBE_RECORD(SetStatement, (name, what))
TOLVANE_DESCRIBE_RECORD(ThrowStatement, (error))
TOLVANE_DESCRIBE_RECORD(KillStatement, (id))
TOLVANE_DESCRIBE_RECORD(LiveStatement, (id, node, expr, what, cond, fetch, archived, session, auth))
namespace arms::info {
TOLVANE_DESCRIBE_ARM_TUPLE(Sc, (name))
TOLVANE_DESCRIBE_ARM_TUPLE(Tb, (name))
TOLVANE_DESCRIBE_ARM_TUPLE(User, (name, base))
}  // namespace arms::info
TOLVANE_DESCRIBE_UNION(InfoStatement, "Root", "Ns", "Db", "Sc", "Tb", "User")
TOLVANE_DESCRIBE_RECORD(OptionStatement, (name, what))
namespace arms::show_since {
TOLVANE_DESCRIBE_ARM_TUPLE(Timestamp, (value))
TOLVANE_DESCRIBE_ARM_TUPLE(Versionstamp, (value))
}  // namespace arms::show_since
// Both arms hold a lone `value`, so the variant index or name is what tells them apart. Exchanging
// these two strings would pass the count check and label a Timestamp as "Versionstamp".
TOLVANE_DESCRIBE_UNION(ShowSince, "Timestamp", "Versionstamp")
TOLVANE_DESCRIBE_RECORD(ShowStatement, (table, since, limit))
TOLVANE_DESCRIBE_RECORD(SleepStatement, (duration))
TOLVANE_DESCRIBE_RECORD(UseStatement, (ns, db))

// Definitions and removals.
TOLVANE_DESCRIBE_UNION(DefineStatement, "Namespace", "Database", "Function", "Analyzer", "Token",
                       "Scope", "Param", "Table", "Event", "Field", "Index", "User", "Model")
TOLVANE_DESCRIBE_RECORD(DefineNamespaceStatement, (id, name, comment))
TOLVANE_DESCRIBE_RECORD(DefineDatabaseStatement, (id, name, comment, changefeed))
TOLVANE_DESCRIBE_RECORD(DefineFunctionStatement, (name, args, block, comment, permissions))
TOLVANE_DESCRIBE_RECORD(DefineAnalyzerStatement, (name, tokenizers, filters, comment))
TOLVANE_DESCRIBE_RECORD(DefineTokenStatement, (name, base, kind, code, comment))
TOLVANE_DESCRIBE_RECORD(DefineScopeStatement, (name, code, session, signup, signin, comment))
TOLVANE_DESCRIBE_RECORD(DefineParamStatement, (name, value, comment, permissions))
TOLVANE_DESCRIBE_RECORD(DefineTableStatement,
                        (id, name, drop, full, view, permissions, changefeed, comment))
TOLVANE_DESCRIBE_RECORD(DefineEventStatement, (name, what, when, then, comment))
TOLVANE_DESCRIBE_RECORD(DefineFieldStatement,
                        (name, what, flex, kind, value, assert_, default_, permissions, comment))
TOLVANE_DESCRIBE_RECORD(DefineIndexStatement, (name, what, cols, index, comment))
TOLVANE_DESCRIBE_RECORD(DefineUserStatement, (name, base, hash, code, roles, comment))
TOLVANE_DESCRIBE_RECORD(DefineModelStatement, (hash, name, version, comment, permissions))
TOLVANE_DESCRIBE_UNION(RemoveStatement, "Namespace", "Database", "Function", "Analyzer", "Token",
                       "Scope", "Param", "Table", "Event", "Field", "Index", "User", "Model")
TOLVANE_DESCRIBE_RECORD(RemoveNamespaceStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveDatabaseStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveFunctionStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveAnalyzerStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveTokenStatement, (name, base))
TOLVANE_DESCRIBE_RECORD(RemoveScopeStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveParamStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveTableStatement, (name))
TOLVANE_DESCRIBE_RECORD(RemoveEventStatement, (name, what))
TOLVANE_DESCRIBE_RECORD(RemoveFieldStatement, (name, what))
TOLVANE_DESCRIBE_RECORD(RemoveIndexStatement, (name, what))
TOLVANE_DESCRIBE_RECORD(RemoveUserStatement, (name, base))
TOLVANE_DESCRIBE_RECORD(RemoveModelStatement, (name, version))

}  // namespace tolvane::sql
