// CondTree: the planner's reading of a WHERE condition for one table. Every comparison between a
// field with a single-column index the session may read (readable_index.h) and a value known before the scan carries the IndexAccess the
// first fitting index gives; every KNN comparison leaves a NearestRequest. Parts the planner cannot
// use become Unusable nodes (never errors), which make the plan a table scan. Nodes are shared and
// never change once built; equal expressions and equal fields are resolved once per tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/idx/planner/index_access.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/with.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::idx {

struct CondNode;
using CondNodePtr = std::shared_ptr<const CondNode>;
using ExpressionPtr = std::shared_ptr<const sql::Expression>;
using AccessPtr = std::shared_ptr<const IndexAccess>;

namespace arms::cond_node {
struct Binary {
  AccessPtr access;  // null: no index answers this comparison
  CondNodePtr left;
  CondNodePtr right;
  ExpressionPtr exp;
  bool operator==(const Binary&) const = default;
};
struct IndexedField {
  std::shared_ptr<const sql::Idiom> idiom;
  std::vector<std::uint16_t> index_refs;  // never empty
  bool operator==(const IndexedField&) const = default;
};
struct Field {
  std::shared_ptr<const sql::Idiom> idiom;
  bool operator==(const Field&) const = default;
};
struct Value {
  std::shared_ptr<const sql::Value> value;
  bool operator==(const Value&) const = default;
};
struct Unusable {
  std::string reason;
  bool operator==(const Unusable&) const = default;
};
}  // namespace arms::cond_node

struct CondNode : std::variant<arms::cond_node::Binary, arms::cond_node::IndexedField, arms::cond_node::Field,
                               arms::cond_node::Value, arms::cond_node::Unusable> {
  using Binary = arms::cond_node::Binary;
  using IndexedField = arms::cond_node::IndexedField;
  using Field = arms::cond_node::Field;
  using Value = arms::cond_node::Value;
  using Unusable = arms::cond_node::Unusable;
  using variant::variant;
  bool operator==(const CondNode&) const = default;
};

// Hash and equality of shared expressions by their value; the same object short-cuts.
struct ExpressionPtrHash {
  sql::ValueHash values;
  std::size_t operator()(const ExpressionPtr& e) const;
};
struct ExpressionPtrEq {
  bool operator()(const ExpressionPtr& a, const ExpressionPtr& b) const { return a == b || *a == *b; }
};
template <class T>
using ExpressionMap = std::unordered_map<ExpressionPtr, T, ExpressionPtrHash, ExpressionPtrEq>;

struct PlanIndexes {
  std::vector<std::pair<ExpressionPtr, AccessPtr>> options;  // in the order found
  std::vector<sql::DefineIndexStatement> definitions;        // an index_ref is a position here
  // The full-text indexes (index_refs) whose conditions are judged on the session's readable copy
  // (full_text_searches.h): those that propose records (readable_index.h, IndexReach::kRows), and
  // those the session may not read, which only lend their entries to a table scan: their options
  // are in `options`, but no condition node carries their access.
  std::vector<std::uint16_t> row_judged;
  std::vector<std::uint16_t> scan_judged;
};

struct NearestRequest {
  std::shared_ptr<const sql::Idiom> idiom;
  std::shared_ptr<const std::vector<sql::Number>> vector;
  std::uint32_t k = 0;
  sql::Distance distance;
  // The conditions a record must meet to be ranked (knn_beside.h); null for none.
  std::shared_ptr<const std::vector<sql::Value>> beside;
  // The first MTREE index over the field, if any: every path reads a record's vector as it holds
  // it, so the scan ranks what the tree ranks.
  std::optional<sql::MTreeParams> tree;
};

struct CondTree {
  CondNodePtr root;
  PlanIndexes indexes;
  std::vector<std::uint16_t> with_index_refs;
  ExpressionMap<NearestRequest> nearest_requests;
  // Why the plan reads no index although a field of the condition has one, for EXPLAIN; empty
  // when no index was passed over.
  std::optional<std::string> passed_over;
};

// The tree of `cond` over `table`; the frame's options name the namespace and database. Fails only
// on an evaluation error of a parameter, array element or KNN query operand, on reading the
// table's indexes, or for a KNN query operand that is no vector of numbers, reads the record
// (knn_query_operand.h), holds a NaN or an infinity, or is one the field's MTREE cannot rank.
Result<CondTree> plan_tree_build(const dbs::Frame& frame, const std::string& table, const sql::Value& cond,
                                 const std::optional<sql::With>& with);

}  // namespace tolvane::idx
