// Forward declarations of the value and syntax-tree types, for headers that only hold or pass them.
#pragma once

namespace tolvane::sql {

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

}  // namespace tolvane::sql
