// Forward declarations of the model's value, syntax-tree and access types, for headers that only
// hold or pass them.
#pragma once

#include <cstdint>

namespace tolvane::sql {

// Names the types of the model without defining them, so that a header can declare functions over
// them or hold pointers and references while staying free of their definitions. Code that creates
// a value, reads a member or needs the size has to include the defining header. Every name here
// must remain a struct or enum of the same namespace: turning one into a using alias would clash
// with this declaration.
struct Value;
struct Number;
struct Strand;
struct Duration;
struct Datetime;
struct Uuid;
struct Array;
struct Object;
struct Geometry;
struct Bytes;
struct Thing;
struct Id;
struct Param;
struct Idiom;
struct Part;
struct Graph;
struct Table;
struct Tables;
struct Ident;
struct Mock;
struct Regex;
struct Cast;
struct Kind;
struct Block;
struct Entry;
struct Range;
struct Bound;
struct Edges;
struct Future;
struct Function;
struct Subquery;
struct Expression;
struct Operator;
struct Query;
struct Statements;
struct Statement;
struct Model;
struct Values;
struct Data;
struct Fields;
struct Limit;
struct Start;
struct Fetchs;
struct Orders;
struct Splits;
struct Idioms;
struct Output;
struct Permission;
struct Permissions;
struct Base;
struct With;
struct Explain;
struct Filter;
struct Index;
struct SearchParams;
struct MTreeParams;
struct Scoring;
struct Distance;
struct Distance1;
// An enum can be declared ahead because its underlying type is stated; the definition has to use
// std::uint8_t as well, or the two declarations conflict.
enum class Language : std::uint8_t;
enum class Algorithm : std::uint8_t;
enum class Tokenizer : std::uint8_t;
enum class VectorType : std::uint8_t;

// The statements, in the order of the Statement kinds.
struct AnalyzeStatement;
struct BeginStatement;
struct BreakStatement;
struct ContinueStatement;
struct CancelStatement;
struct CommitStatement;
struct CreateStatement;
struct DefineStatement;
struct DeleteStatement;
struct ForeachStatement;
struct IfelseStatement;
struct InfoStatement;
struct InsertStatement;
struct KillStatement;
struct LiveStatement;
struct OptionStatement;
struct OutputStatement;
struct RelateStatement;
struct RemoveStatement;
struct SelectStatement;
struct SetStatement;
struct ShowStatement;
struct SleepStatement;
struct UpdateStatement;
struct ThrowStatement;
// Kind 26. Kind 0 of a Statement is a plain value and has no entry in this list, so 26 names stand
// for 27 kinds.
struct UseStatement;

// The definitions the store keeps.
struct DefineNamespaceStatement;
struct DefineDatabaseStatement;
struct DefineFunctionStatement;
struct DefineAnalyzerStatement;
struct DefineTokenStatement;
struct DefineScopeStatement;
struct DefineParamStatement;
struct DefineTableStatement;
struct DefineEventStatement;
struct DefineFieldStatement;
struct DefineIndexStatement;
struct DefineUserStatement;
struct DefineModelStatement;

}  // namespace tolvane::sql

// The access types beside the model (engine/iam/types).
namespace tolvane::iam {

struct Auth;
struct Actor;
struct Level;
struct Resource;
enum class ResourceKind : std::uint8_t;

}  // namespace tolvane::iam
