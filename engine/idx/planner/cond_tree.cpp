#include "engine/idx/planner/cond_tree.h"

#include <algorithm>
#include <string_view>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/idx/planner/knn_beside.h"
#include "engine/idx/readable_index.h"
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

// The tree measures with its own distance: it answers a condition whose distance is that one. A
// condition naming none measures by the Euclidean distance on every path, so a tree of another
// distance would answer it differently from the table without the index.
bool distance_has_index_search(const std::optional<sql::Distance>& d, const sql::MTreeParams& params) {
  return d.value_or(sql::Distance{sql::Distance::Euclidean{}}) == params.distance;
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

bool flattened_column(const sql::DefineIndexStatement& ix) {
  const sql::Idiom& col = ix.cols.idioms.front();
  return !col.parts.empty() && std::holds_alternative<sql::Part::Flatten>(col.parts.back());
}

class CondTreeBuilder {
 public:
  CondTreeBuilder(const dbs::Frame& frame, const std::string& table, const std::optional<sql::With>& with,
                  ExpressionMap<KnnBesideConditions> beside)
      : frame_(frame.with_doc(nullptr)), table_(table), with_(with), beside_(std::move(beside)) {}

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
            if (std::holds_alternative<sql::Expression::Unary>(*x)) return unusable("unary expressions not supported");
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
                    .nearest_requests = std::move(nearest_)};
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
    CondNodePtr left = TRY(resolve(b.l));
    CondNodePtr right = TRY(resolve(b.r));
    if (std::holds_alternative<sql::Operator::Matches>(b.o) && (unreadable_text(*left) || unreadable_text(*right))) {
      indexes_.unreadable_matches.push_back(exp);
    }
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
    bool unreadable_text = false;
    if (table_indexes_) {
      for (const sql::DefineIndexStatement& ix : *table_indexes_) {
        if (ix.cols.idioms.size() != 1 || !(ix.cols.idioms.front() == idiom)) continue;
        // An index over what the session may not read is not this session's: the scan judges.
        const IndexReach reach = TRY(readable_->reach(frame_, ix));
        if (reach == IndexReach::kNone) {
          if (std::holds_alternative<sql::SearchParams>(ix.index)) unreadable_text = true;
          continue;
        }
        const auto ref = static_cast<std::uint16_t>(indexes_.definitions.size());
        if (reach == IndexReach::kRows) indexes_.row_judged.push_back(ref);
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
    if (unreadable_text) unreadable_text_.push_back(node);
    idioms_.emplace(key, node);
    return node;
  }

  // Whether the node is a field that a full-text index the session may not read covers.
  bool unreadable_text(const CondNode& node) const {
    return std::ranges::any_of(unreadable_text_, [&](const CondNodePtr& n) { return n.get() == &node; });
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
          // meeting them, so it is compared record by record, as WITH NOINDEX asks for always.
          const bool no_index = with_ && std::holds_alternative<sql::With::NoIndex>(*with_);
          if (array != nullptr && distance_has_index_search(knn->distance, *params) && !beside_.contains(exp) &&
              !no_index) {
            found = AccessOperator::Nearest{*array, knn->k};
          }
        }
      }
      if (!found) continue;
      auto access = std::make_shared<const IndexAccess>(IndexAccess{std::move(*found), field.idiom, ref});
      indexes_.options.emplace_back(exp, access);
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
    auto vector = std::make_shared<const std::vector<sql::Number>>(TRY(sql::vector_from_value(v)));
    auto beside = beside_.find(exp);
    nearest_.insert_or_assign(exp, NearestRequest{.idiom = idiom,
                                                  .vector = std::move(vector),
                                                  .k = knn.k,
                                                  .distance = knn.distance.value_or(sql::Distance::Euclidean{}),
                                                  .beside = beside == beside_.end() ? nullptr : beside->second});
    return {};
  }

  const dbs::Frame frame_;
  const std::string& table_;
  const std::optional<sql::With>& with_;
  const ExpressionMap<KnnBesideConditions> beside_;
  PlanIndexes indexes_;
  std::vector<std::uint16_t> with_index_refs_;
  ExpressionMap<NearestRequest> nearest_;
  ExpressionMap<CondNodePtr> resolved_;
  std::unordered_map<sql::Value, CondNodePtr, sql::ValueHash, sql::ValueEq> idioms_;
  kvs::SharedDefs<sql::DefineIndexStatement> table_indexes_;
  std::optional<ReadableIndexes> readable_;
  std::vector<CondNodePtr> unreadable_text_;
};

}  // namespace

Result<CondTree> plan_tree_build(const dbs::Frame& frame, const std::string& table, const sql::Value& cond,
                                 const std::optional<sql::With>& with) {
  CondTreeBuilder builder(frame, table, with, knn_conditions_beside(cond));
  CondNodePtr root = TRY(builder.resolve(cond));
  return std::move(builder).finish(std::move(root));
}

}  // namespace tolvane::idx
