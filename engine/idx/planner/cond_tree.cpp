#include "engine/idx/planner/cond_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/idx/mtree_handle.h"
#include "engine/idx/planner/knn_beside.h"
#include "engine/idx/planner/knn_query_operand.h"
#include "engine/idx/readable_index.h"
#include "engine/idx/trees/vector.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/operate.h"

namespace tolvane::idx {

std::size_t ExpressionPtrHash::operator()(const ExpressionPtr& e) const {
  return std::visit(
      [&]<class T>(const T& x) -> std::size_t {
        if constexpr (std::is_same_v<T, sql::Expression::Binary>) {
          return (values(x.l) * 31 + x.o.index()) * 31 + values(x.r);
        } else {
          return values(x.v) * 31 + x.o.index();
        }
      },
      static_cast<const sql::Expression::variant&>(*e));
}

namespace {

std::string cond_tree_text(const sql::Value& v) { return sql::to_text(v).value_or("?"); }

// The tree measures with its own distance: it answers a condition whose distance is that one,
// `unnamed` standing for a condition that names none.
bool distance_has_index_search(const std::optional<sql::Distance>& d, const sql::Distance& unnamed,
                               const sql::MTreeParams& params) {
  return d.value_or(unnamed) == params.distance;
}

// A query vector holding a NaN or an infinity lies at no distance from any vector: refused before
// any path ranks, so the index and the comparison fail alike, naming the vector and the element.
Result<void> query_measurable(const std::vector<sql::Number>& query) {
  Vector v = Vector::with_capacity(VectorType::F64, query.size());
  for (const sql::Number& n : query) v.push_number(n);
  const auto& elements = std::get<VectorElements<double>>(v.elements);
  const auto odd = std::ranges::find_if(elements, [](double e) { return !std::isfinite(e); });
  if (odd == elements.end()) return {};
  const double element = *odd;
  auto held = std::make_shared<const Vector>(std::move(v));
  return fail(err::InvalidVectorDistance{held, held, element});
}

// Whether the value is a path into the record the condition is judged on (not one led by a value).
bool record_field(const sql::Value& v) {
  const auto* idiom = std::get_if<sql::Idiom>(&v.variant());
  return idiom != nullptr && !idiom->parts.empty() && !std::holds_alternative<sql::Part::Start>(idiom->parts.front());
}

bool is_empty_value(const sql::Value& v) {
  return std::holds_alternative<sql::Value::None>(v.variant()) || std::holds_alternative<sql::Value::Null>(v.variant());
}

// Whether a lookup of `v` may read the entry of NONE or NULL: a whole array value is looked up by
// its first element (an empty one as NULL); an element is looked up as it is.
bool lookup_of_empty(const sql::Value& v, bool element) {
  if (is_empty_value(v)) return true;
  const auto* array = element ? nullptr : std::get_if<sql::Array>(&v.variant());
  return array != nullptr && (array->values.empty() || is_empty_value(array->values.front()));
}

bool looks_up_empty(const AccessOperator& access) {
  if (const auto* eq = std::get_if<AccessOperator::Equal>(&access)) return lookup_of_empty(eq->value, eq->element);
  if (const auto* any = std::get_if<AccessOperator::Union>(&access)) {
    return std::ranges::any_of(any->values.values, [&](const sql::Value& v) { return lookup_of_empty(v, any->elements); });
  }
  return false;
}

// Whether the access looks up elements of the field's list (CONTAINS, INSIDE, CONTAINSANY,
// CONTAINSALL): an index whose column ends in a flatten part holds whole lists, never their
// elements, so it cannot answer one.
bool looks_up_elements(const AccessOperator& access) {
  if (const auto* eq = std::get_if<AccessOperator::Equal>(&access)) return eq->element;
  if (const auto* any = std::get_if<AccessOperator::Union>(&access)) return any->elements;
  return false;
}

// Whether the comparison asks whether the field contains a text or a shape (CONTAINS, or INSIDE
// with the field on the right), which an index of elements does not answer.
bool contains_text(const sql::Operator& op, const sql::Value& v, IdiomSide side) {
  const bool containment = side == IdiomSide::kLeft ? std::holds_alternative<sql::Operator::Contain>(op)
                                                    : std::holds_alternative<sql::Operator::Inside>(op);
  return containment &&
         (std::holds_alternative<sql::Strand>(v.variant()) || std::holds_alternative<sql::Geometry>(v.variant()));
}

bool flattened_column(const sql::DefineIndexStatement& ix) {
  const sql::Idiom& col = ix.cols.idioms.front();
  return !col.parts.empty() && std::holds_alternative<sql::Part::Flatten>(col.parts.back());
}

class CondTreeBuilder {
 public:
  CondTreeBuilder(const dbs::Frame& frame, const std::string& table, const std::optional<sql::With>& with,
                  ExpressionMap<KnnChain> chains)
      : frame_(frame.with_doc(nullptr)), table_(table), with_(with), chains_(std::move(chains)) {}

  // Every nearest-neighbour condition leaves its request, also one the walk from the root did not
  // reach (under NOT, say), so that it ranks as everywhere else.
  Result<void> resolve_every_nearest() {
    for (const auto& [exp, chain] : chains_) {
      if (!nearest_.contains(exp)) (void)TRY(resolve_binary(*exp));
    }
    return {};
  }

  Result<CondNodePtr> resolve(const sql::Value& v) {
    return std::visit(
        [&]<class T>(const T& x) -> Result<CondNodePtr> {
          if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, sql::Number> ||
                        std::is_same_v<T, sql::Strand> || std::is_same_v<T, sql::Duration> ||
                        std::is_same_v<T, sql::Datetime> || std::is_same_v<T, sql::Uuid> ||
                        std::is_same_v<T, sql::Geometry> || std::is_same_v<T, sql::Thing> ||
                        std::is_same_v<T, sql::Constant>) {
            return value_node(v);
          } else if constexpr (std::is_same_v<T, sql::Array>) {
            sql::Array out;
            out.values.reserve(x.values.size());
            for (const sql::Value& element : x.values) out.values.push_back(TRY(eval::compute(element, frame_)));
            return value_node(sql::Value(std::move(out)));
          } else if constexpr (std::is_same_v<T, sql::Param>) {
            return resolve(TRY(eval::param_compute(x, frame_)));
          } else if constexpr (std::is_same_v<T, sql::Idiom>) {
            return resolve_idiom(x);
          } else if constexpr (std::is_same_v<T, Box<sql::Subquery>>) {
            if (const auto* inner = std::get_if<sql::Value>(&*x)) return resolve(*inner);
            return unusable("Unsupported subquery: " + cond_tree_text(v));
          } else if constexpr (std::is_same_v<T, Box<sql::Expression>>) {
            if (const auto* unary = std::get_if<sql::Expression::Unary>(&*x)) {
              // No index answers the operand's negation, but a MATCHES or KNN inside it is
              // still answered by its index for each record, so its operand is read all the same.
              TRY(resolve(unary->v));
              return unusable("unary expressions not supported");
            }
            return resolve_binary(*x);
          } else {
            return unusable("Unsupported value: " + cond_tree_text(v));
          }
        },
        v.variant());
  }

  CondTree finish(CondNodePtr root) && {
    return CondTree{.root = std::move(root),
                    .indexes = std::move(indexes_),
                    .with_index_refs = std::move(with_index_refs_),
                    .nearest_requests = std::move(nearest_),
                    .passed_over = std::move(passed_over_)};
  }

 private:
  static CondNodePtr value_node(sql::Value v) {
    return std::make_shared<const CondNode>(CondNode::Value{std::make_shared<const sql::Value>(std::move(v))});
  }
  static CondNodePtr unusable(std::string reason) {
    return std::make_shared<const CondNode>(CondNode::Unusable{std::move(reason)});
  }

  Result<CondNodePtr> resolve_binary(const sql::Expression& e) {
    auto exp = std::make_shared<const sql::Expression>(e);
    if (auto seen = resolved_.find(exp); seen != resolved_.end()) return seen->second;
    const auto& b = std::get<sql::Expression::Binary>(*exp);
    if (std::holds_alternative<sql::Operator::Knn>(b.o) && (record_field(b.l) || record_field(b.r))) {
      return resolve_nearest(exp, b);
    }
    CondNodePtr left = TRY(resolve(b.l));
    CondNodePtr right = TRY(resolve(b.r));
    AccessPtr access;
    if (const auto* f = std::get_if<CondNode::IndexedField>(&*left)) {
      access = TRY(lookup_access(*f, b.o, *right, exp, IdiomSide::kLeft));
    } else if (const auto* g = std::get_if<CondNode::IndexedField>(&*right)) {
      access = TRY(lookup_access(*g, b.o, *left, exp, IdiomSide::kRight));
    } else if (const auto* h = std::get_if<CondNode::Field>(&*left)) {
      TRY(record_nearest(h->idiom, b.o, *right, exp));
    } else if (const auto* i = std::get_if<CondNode::Field>(&*right)) {
      TRY(record_nearest(i->idiom, b.o, *left, exp));
    }
    auto node = std::make_shared<const CondNode>(CondNode::Binary{std::move(access), std::move(left),
                                                                  std::move(right), exp});
    resolved_.emplace(exp, node);
    return node;
  }

  // A nearest-neighbour condition between a field of the record and its query operand: the operand
  // is computed now, once, so that every path ranks against one vector, and the condition leaves
  // its request whatever indexes the field has.
  Result<CondNodePtr> resolve_nearest(const ExpressionPtr& exp, const sql::Expression::Binary& b) {
    const bool field_left = record_field(b.l);
    const sql::Value& operand = field_left ? b.r : b.l;
    if (!knn_operand_reads_no_record(operand)) {
      return fail(err::InvalidVectorValue{
          cond_tree_text(operand) +
          " (the vector a nearest-neighbour condition compares with is computed before any record is read, so it "
          "may not read the record)"});
    }
    CondNodePtr field = TRY(resolve(field_left ? b.l : b.r));
    CondNodePtr value = value_node(TRY(eval::compute(operand, frame_)));
    const auto* indexed = std::get_if<CondNode::IndexedField>(&*field);
    const auto* plain = std::get_if<CondNode::Field>(&*field);
    const std::shared_ptr<const sql::Idiom>& idiom = indexed != nullptr ? indexed->idiom : plain->idiom;
    TRY(record_nearest(idiom, b.o, *value, exp));
    AccessPtr access;
    if (indexed != nullptr) {
      access = TRY(lookup_access(*indexed, b.o, *value, exp, field_left ? IdiomSide::kLeft : IdiomSide::kRight));
    }
    CondNodePtr left = field_left ? field : value;
    CondNodePtr right = field_left ? std::move(value) : std::move(field);
    auto node = std::make_shared<const CondNode>(CondNode::Binary{std::move(access), std::move(left),
                                                                  std::move(right), exp});
    resolved_.emplace(exp, node);
    return node;
  }

  Result<CondNodePtr> resolve_idiom(const sql::Idiom& idiom) {
    if (!idiom.parts.empty()) {
      const auto* start = std::get_if<sql::Part::Start>(&idiom.parts.front());
      // A path led by a parameter names a value, not a field of the record.
      if (start != nullptr && std::holds_alternative<sql::Param>(start->value.variant())) {
        return resolve(TRY(eval::compute(idiom, frame_)));
      }
    }
    const sql::Value key{idiom};
    if (auto seen = idioms_.find(key); seen != idioms_.end()) return seen->second;
    if (!table_indexes_) {
      const std::string_view ns = TRY(frame_.opt().ns());
      const std::string_view db = TRY(frame_.opt().db());
      table_indexes_ = TRY(kvs::catalogue::list<kvs::def::Index>(*frame_.txn().lock(), ns, db, table_));
      if (table_indexes_ && !table_indexes_->empty()) readable_ = TRY(ReadableIndexes::load(frame_, table_));
    }
    auto handle = std::make_shared<const sql::Idiom>(idiom);
    std::vector<std::uint16_t> refs;
    if (table_indexes_) {
      for (const sql::DefineIndexStatement& ix : *table_indexes_) {
        if (ix.cols.idioms.size() != 1 || !(ix.cols.idioms.front() == idiom)) continue;
        // An index over what the session may not read is not this session's: the scan judges. A
        // full-text one still lends its analyzer and statistics to a MATCHES judged record by
        // record on what the session reads (full_text_searches.h), but proposes nothing.
        const IndexReach reach = TRY(readable_->reach(frame_, ix));
        const bool text = std::holds_alternative<sql::SearchParams>(ix.index);
        if (reach == IndexReach::kNone && !text) continue;
        const auto ref = static_cast<std::uint16_t>(indexes_.definitions.size());
        if (reach == IndexReach::kRows) indexes_.row_judged.push_back(ref);
        if (reach == IndexReach::kNone) indexes_.scan_judged.push_back(ref);
        if (const auto* named = with_ ? std::get_if<sql::With::Index>(&*with_) : nullptr) {
          for (const std::string& name : named->names) {
            if (name == ix.name.value) {
              with_index_refs_.push_back(ref);
              break;
            }
          }
        }
        indexes_.definitions.push_back(ix);
        refs.push_back(ref);
      }
    }
    CondNodePtr node = refs.empty() ? std::make_shared<const CondNode>(CondNode::Field{handle})
                                    : std::make_shared<const CondNode>(CondNode::IndexedField{handle, std::move(refs)});
    idioms_.emplace(key, node);
    return node;
  }

  Result<AccessPtr> lookup_access(const CondNode::IndexedField& field, const sql::Operator& op, const CondNode& other,
                                  const ExpressionPtr& exp, IdiomSide side) {
    const auto* value = std::get_if<CondNode::Value>(&other);
    for (const std::uint16_t ref : field.index_refs) {
      if (ref >= indexes_.definitions.size()) continue;
      std::optional<AccessOperator> found;
      const sql::Index& kind = indexes_.definitions[ref].index;
      if (std::holds_alternative<sql::Index::Idx>(kind) || std::holds_alternative<sql::Index::Uniq>(kind)) {
        if (value != nullptr) found = scalar_index_operator(op, *value->value, side);
        // A unique index keeps no entry for NONE or NULL: a lookup of them would miss their records,
        // and so would any range, since NONE and NULL meet every ordering comparison. Another index
        // of the field, or of another comparison, answers instead, or the table is scanned.
        if (found && std::holds_alternative<sql::Index::Uniq>(kind) &&
            (looks_up_empty(*found) || std::holds_alternative<AccessOperator::Bound>(*found))) {
          found.reset();
        }
        if (found && looks_up_elements(*found) && flattened_column(indexes_.definitions[ref])) found.reset();
        if (!found && value != nullptr && contains_text(op, *value->value, side) && !passed_over_) {
          passed_over_ = "INDEX " + indexes_.definitions[ref].name.value +
                         " NOT USED: a text contains its substrings and a shape the shapes inside it, which the index "
                         "holds no entry for";
        }
      } else if (std::holds_alternative<sql::SearchParams>(kind)) {
        const auto* m = std::get_if<sql::Operator::Matches>(&op);
        if (m != nullptr && value != nullptr) found = AccessOperator::TextMatch{value->value->as_raw_string(), m->reference};
      } else {
        const auto* knn = std::get_if<sql::Operator::Knn>(&op);
        const auto* params = std::get_if<sql::MTreeParams>(&kind);
        if (knn != nullptr && value != nullptr && params != nullptr) {
          if (!nearest_.contains(exp)) TRY(record_nearest(field.idiom, op, other, exp));
          const auto* array = std::get_if<sql::Array>(&value->value->variant());
          // The tree ranks every record: a condition with others beside it ranks only the records
          // meeting them, so it is compared record by record, as WITH NOINDEX asks for always; so
          // is one the plan may not read through its index (knn_beside.h).
          const bool no_index = with_ && std::holds_alternative<sql::With::NoIndex>(*with_);
          const auto chain = chains_.find(exp);
          const bool alone = chain != chains_.end() && chain->second.iterable && !chain->second.beside;
          if (array != nullptr && distance_has_index_search(knn->distance, unnamed_distance(*field.idiom), *params) &&
              alone && !no_index) {
            found = AccessOperator::Nearest{*array, knn->k};
          }
        }
      }
      if (!found) continue;
      auto access = std::make_shared<const IndexAccess>(IndexAccess{std::move(*found), field.idiom, ref});
      indexes_.options.emplace_back(exp, access);
      // Its entry judges the condition; the plan may not iterate it.
      if (std::ranges::find(indexes_.scan_judged, ref) != indexes_.scan_judged.end()) continue;
      return access;
    }
    return AccessPtr{};
  }

  Result<void> record_nearest(const std::shared_ptr<const sql::Idiom>& idiom, const sql::Operator& op,
                              const CondNode& other, const ExpressionPtr& exp) {
    const auto* knn = std::get_if<sql::Operator::Knn>(&op);
    const auto* value = std::get_if<CondNode::Value>(&other);
    if (knn == nullptr || value == nullptr) return {};
    return store_nearest(idiom, *knn, *value->value, exp);
  }

  Result<void> store_nearest(const std::shared_ptr<const sql::Idiom>& idiom, const sql::Operator::Knn& knn,
                             const sql::Value& v, const ExpressionPtr& exp) {
    const sql::MTreeParams* tree = first_tree(*idiom);
    // Over a field with a tree the query is read as the tree reads it: its length first, then each
    // element; elsewhere (and a query that is no array) as the operand of the comparison.
    const auto* array = std::get_if<sql::Array>(&v.variant());
    if (tree != nullptr && array != nullptr) TRY(query_read_by_tree(*tree, *array));
    auto vector = std::make_shared<const std::vector<sql::Number>>(TRY(sql::vector_from_value(v)));
    TRY(query_measurable(*vector));
    const sql::Distance distance = knn.distance.value_or(unnamed_distance(*idiom));
    if (tree != nullptr) TRY(query_fits_tree(*tree, *vector, distance));
    auto chain = chains_.find(exp);
    nearest_.insert_or_assign(exp, NearestRequest{.idiom = idiom,
                                                  .vector = std::move(vector),
                                                  .k = knn.k,
                                                  .distance = distance,
                                                  .beside = chain == chains_.end() ? nullptr : chain->second.beside,
                                                  .tree = tree ? std::optional<sql::MTreeParams>(*tree) : std::nullopt});
    return {};
  }

  // The tree holds vectors of its length only, so a query of another length finds none on any
  // path: refused as the tree refuses it, and so is an element that is no number.
  static Result<void> query_read_by_tree(const sql::MTreeParams& tree, const sql::Array& query) {
    TRY(Vector::from_query_array(mtree_vector_type_of(tree.vector_type), tree.dimension, query));
    return {};
  }

  // Ranked by the tree's distance, the query must lie within the range the tree keeps every vector
  // in, or the tree and the scan could fail apart.
  static Result<void> query_fits_tree(const sql::MTreeParams& tree, const std::vector<sql::Number>& query,
                                      const sql::Distance& distance) {
    sql::Array array;
    array.values.reserve(query.size());
    for (const sql::Number& n : query) array.values.emplace_back(n);
    const VectorHandle held = TRY(Vector::from_query_array(mtree_vector_type_of(tree.vector_type), tree.dimension,
                                                          std::move(array)));
    if (distance == tree.distance) TRY(distance_within_range(mtree_distance_of(tree.distance), held));
    return {};
  }

  // The first MTREE index over `idiom`, whether or not this session or this statement reads it.
  const sql::MTreeParams* first_tree(const sql::Idiom& idiom) const {
    if (table_indexes_) {
      for (const sql::DefineIndexStatement& ix : *table_indexes_) {
        if (ix.cols.idioms.size() != 1 || !(ix.cols.idioms.front() == idiom)) continue;
        if (const auto* params = std::get_if<sql::MTreeParams>(&ix.index)) return params;
      }
    }
    return nullptr;
  }

  // The distance of a condition naming none over `idiom`: that of the first MTREE index over the
  // field, whether or not this session or this statement reads it, so that every path ranks
  // alike; the Euclidean distance where the table has none.
  sql::Distance unnamed_distance(const sql::Idiom& idiom) const {
    if (const sql::MTreeParams* tree = first_tree(idiom)) return tree->distance;
    return sql::Distance::Euclidean{};
  }

  const dbs::Frame frame_;
  const std::string& table_;
  const std::optional<sql::With>& with_;
  const ExpressionMap<KnnChain> chains_;
  PlanIndexes indexes_;
  std::vector<std::uint16_t> with_index_refs_;
  ExpressionMap<NearestRequest> nearest_;
  ExpressionMap<CondNodePtr> resolved_;
  std::unordered_map<sql::Value, CondNodePtr, sql::ValueHash, sql::ValueEq> idioms_;
  kvs::SharedDefs<sql::DefineIndexStatement> table_indexes_;
  std::optional<ReadableIndexes> readable_;
  std::optional<std::string> passed_over_;
};

}  // namespace

Result<CondTree> plan_tree_build(const dbs::Frame& frame, const std::string& table, const sql::Value& cond,
                                 const std::optional<sql::With>& with) {
  CondTreeBuilder builder(frame, table, with, knn_chains(cond));
  CondNodePtr root = TRY(builder.resolve(cond));
  TRY(builder.resolve_every_nearest());
  return std::move(builder).finish(std::move(root));
}

}  // namespace tolvane::idx
