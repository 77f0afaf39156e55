#include "engine/idx/planner/query_executor.h"

#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/dbs/options.h"
#include "engine/sql/ast/idiom.h"

namespace tolvane::idx {
namespace {

// The value an array column was indexed under for `v`: an array column writes one entry per
// element (an empty array one Null), so a lookup of a whole array looks up its first element;
// the WHERE condition then keeps only the records that really match. A column ending in a flatten
// part keeps its arrays whole.
sql::Value executor_lookup_value(const sql::DefineIndexStatement& ix, const sql::Value& v) {
  const auto* array = std::get_if<sql::Array>(&v.variant());
  if (array == nullptr) return v;
  const sql::Idiom& col = ix.cols.idioms.front();
  if (!col.parts.empty() && std::holds_alternative<sql::Part::Flatten>(col.parts.back())) return v;
  if (array->values.empty()) return sql::Value(sql::Value::Null{});
  return array->values.front();
}

std::vector<sql::Value> executor_lookup_values(const sql::DefineIndexStatement& ix, const sql::Array& values) {
  std::vector<sql::Value> out;
  out.reserve(values.values.size());
  for (const sql::Value& v : values.values) out.push_back(executor_lookup_value(ix, v));
  return out;
}

std::unique_ptr<dbs::IndexIterator> executor_boxed(IndexIterator it) { return std::make_unique<IndexIterator>(std::move(it)); }

// One iterator after the other.
class ChainedIndexIterator final : public dbs::IndexIterator {
 public:
  ChainedIndexIterator(idx::IndexIterator first, idx::IndexIterator second)
      : first_(std::move(first)), second_(std::move(second)) {}
  Result<std::vector<dbs::IndexHit>> next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) override {
    if (!first_done_) {
      std::vector<dbs::IndexHit> batch = TRY(first_.next_batch(txn, limit));
      if (!batch.empty()) return batch;
      first_done_ = true;
    }
    return second_.next_batch(txn, limit);
  }

 private:
  idx::IndexIterator first_;
  idx::IndexIterator second_;
  bool first_done_ = false;
};

sql::Value executor_range_end(const RangeBound& end) {
  sql::Object out;
  out.entries.insert_or_assign("inclusive", sql::Value(end.inclusive));
  out.entries.insert_or_assign("value", end.value);
  return sql::Value(std::move(out));
}

}  // namespace

bool range_misses_empty_values(const RangeBound& lower) {
  return !std::holds_alternative<sql::Value::None>(lower.value.variant());
}

Result<QueryExecutor> QueryExecutor::create(const dbs::Frame& frame, std::string table, PlanIndexes indexes,
                                            ExpressionMap<NearestRequest> nearest_requests) {
  bool vector_search = false;
  for (const auto& [exp, access] : indexes.options) {
    if (access->index_ref >= indexes.definitions.size()) continue;
    const sql::Index& kind = indexes.definitions[access->index_ref].index;
    if (std::holds_alternative<sql::MTreeParams>(kind)) {
      if (std::holds_alternative<AccessOperator::Nearest>(access->op)) vector_search = true;
    }
  }
  FullTextSearches text_search = TRY(FullTextSearches::create(frame, indexes));
  if (vector_search || !nearest_requests.empty()) {
    return fail(err::Unimplemented{"nearest-neighbour search is not available yet"});
  }
  QueryExecutor out(std::move(table), std::move(indexes.definitions), std::move(nearest_requests));
  out.text_search_ = std::move(text_search);
  return out;
}

Result<std::uint16_t> QueryExecutor::add_iterator(IteratorSpec spec) {
  if (iterator_specs_.size() >= std::numeric_limits<std::uint16_t>::max()) {
    return fail(err::QueryNotExecutedDetail{"The plan needs more index iterators than one statement can hold."});
  }
  iterator_specs_.push_back(std::move(spec));
  return static_cast<std::uint16_t>(iterator_specs_.size() - 1);
}

sql::Value QueryExecutor::explain(std::uint16_t iterator_ref) const {
  if (iterator_ref >= iterator_specs_.size()) return sql::Value(sql::Value::None{});
  const auto index_name = [&](std::uint16_t ref) -> sql::Value {
    if (ref >= definitions_.size()) return sql::Value(sql::Value::None{});
    return sql::Value(sql::Strand{definitions_[ref].name.value});
  };
  return std::visit(
      [&]<class T>(const T& spec) -> sql::Value {
        if constexpr (std::is_same_v<T, IteratorSpec::Single>) {
          sql::Object out = index_access_explain(*spec.access);
          out.entries.insert_or_assign("index", index_name(spec.access->index_ref));
          return sql::Value(std::move(out));
        } else {
          sql::Object out;
          out.entries.insert_or_assign("index", index_name(spec.index_ref));
          out.entries.insert_or_assign("from", executor_range_end(spec.lower));
          out.entries.insert_or_assign("to", executor_range_end(spec.upper));
          return sql::Value(std::move(out));
        }
      },
      static_cast<const IteratorSpec::variant&>(iterator_specs_[iterator_ref]));
}

Result<std::unique_ptr<dbs::IndexIterator>> QueryExecutor::new_iterator(const dbs::Options& opt,
                                                                        std::uint16_t iterator_ref) const {
  if (iterator_ref >= iterator_specs_.size()) return nullptr;
  const IteratorSpec& spec = iterator_specs_[iterator_ref];
  const std::uint16_t ref = std::visit(
      [](const auto& s) -> std::uint16_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, IteratorSpec::Single>) {
          return s.access->index_ref;
        } else {
          return s.index_ref;
        }
      },
      static_cast<const IteratorSpec::variant&>(spec));
  if (ref >= definitions_.size()) return nullptr;
  const sql::DefineIndexStatement& ix = definitions_[ref];
  if (std::holds_alternative<sql::SearchParams>(ix.index)) {
    const auto* single = std::get_if<IteratorSpec::Single>(&spec);
    return single == nullptr ? nullptr : text_search_.new_iterator(*single->exp);
  }
  const bool plain = std::holds_alternative<sql::Index::Idx>(ix.index);
  const bool unique = std::holds_alternative<sql::Index::Uniq>(ix.index);
  if (!plain && !unique) return nullptr;
  const IndexPlace at{TRY(opt.ns()), TRY(opt.db()), ix};
  if (const auto* range = std::get_if<IteratorSpec::Range>(&spec)) {
    IndexIterator interval = plain ? TRY(IndexIterator::plain_interval(at, range->lower, range->upper))
                                   : TRY(IndexIterator::unique_interval(at, range->lower, range->upper));
    if (!range_misses_empty_values(range->lower)) return executor_boxed(std::move(interval));
    // A bound holds for a NONE or NULL field too, whose entries sort before every bound.
    const std::vector<sql::Value> empty{sql::Value(sql::Value::None{}), sql::Value(sql::Value::Null{})};
    IndexIterator empties =
        plain ? TRY(IndexIterator::plain_value_list(at, empty)) : TRY(IndexIterator::unique_value_list(at, empty));
    return std::make_unique<ChainedIndexIterator>(std::move(empties), std::move(interval));
  }
  const AccessOperator& op = std::get<IteratorSpec::Single>(spec).access->op;
  if (const auto* eq = std::get_if<AccessOperator::Equal>(&op)) {
    const sql::Value v = executor_lookup_value(ix, eq->value);
    return executor_boxed(plain ? TRY(IndexIterator::plain_value(at, v)) : TRY(IndexIterator::unique_value(at, v)));
  }
  if (const auto* any = std::get_if<AccessOperator::Union>(&op)) {
    const std::vector<sql::Value> values = executor_lookup_values(ix, any->values);
    return executor_boxed(plain ? TRY(IndexIterator::plain_value_list(at, values))
                       : TRY(IndexIterator::unique_value_list(at, values)));
  }
  return nullptr;
}

}  // namespace tolvane::idx
