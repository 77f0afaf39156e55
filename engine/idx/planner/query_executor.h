// QueryExecutor: the index state of one table target of a SELECT with a WHERE condition: the index
// definitions its condition tree met, the iterator specifications of the chosen plan (an
// Iterable::Index carries a position in that list) and what the MATCHES and KNN conditions need.
// Built before the plan is chosen, then given its iterator specifications, then shared read-only
// for the iteration. Plain and unique indexes open nothing here: their iterators read on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/planner_calls.h"
#include "engine/err/result.h"
#include "engine/idx/index_iterator.h"
#include "engine/idx/planner/cond_tree.h"
#include "engine/idx/planner/full_text_searches.h"

namespace tolvane::idx {

namespace arms::iterator_spec {
struct Single {
  ExpressionPtr exp;
  AccessPtr access;
  bool operator==(const Single&) const = default;
};
struct Range {
  std::vector<ExpressionPtr> expressions;
  std::uint16_t index_ref = 0;
  RangeBound lower;
  RangeBound upper;
  bool operator==(const Range&) const = default;
};
}  // namespace arms::iterator_spec

struct IteratorSpec : std::variant<arms::iterator_spec::Single, arms::iterator_spec::Range> {
  using Single = arms::iterator_spec::Single;
  using Range = arms::iterator_spec::Range;
  using variant::variant;
  bool operator==(const IteratorSpec&) const = default;
};

// Whether a range from `lower` leaves out the NONE and NULL entries, which every ordering
// comparison accepts: so for any lower bound but an open one.
bool range_misses_empty_values(const RangeBound& lower);

class QueryExecutor {
 public:
  // Takes over the tree's indexes and nearest requests; opens the full-text indexes its MATCHES
  // conditions use. Vector searches are not served yet: a plan that needs one fails with
  // Unimplemented.
  static Result<QueryExecutor> create(const dbs::Frame& frame, std::string table, PlanIndexes indexes,
                                      ExpressionMap<NearestRequest> nearest_requests);

  // Appends a specification; its position is the iterator_ref of an Iterable::Index.
  Result<std::uint16_t> add_iterator(IteratorSpec spec);

  // The "plan" of an EXPLAIN entry; NONE for an unknown iterator_ref.
  sql::Value explain(std::uint16_t iterator_ref) const;

  // The iterator of a specification; null when none fits it.
  Result<std::unique_ptr<dbs::IndexIterator>> new_iterator(const dbs::Options& opt, std::uint16_t iterator_ref) const;

  // Whether no brute-force nearest-neighbour comparison waits for this table.
  bool knn_table_empty() const { return nearest_requests_.empty(); }

  const std::string& table() const { return table_; }
  const std::vector<IteratorSpec>& iterator_specs() const { return iterator_specs_; }
  const std::vector<sql::DefineIndexStatement>& definitions() const { return definitions_; }
  const FullTextSearches& text_search() const { return text_search_; }

 private:
  QueryExecutor(std::string table, std::vector<sql::DefineIndexStatement> definitions,
                ExpressionMap<NearestRequest> nearest_requests)
      : table_(std::move(table)),
        definitions_(std::move(definitions)),
        nearest_requests_(std::move(nearest_requests)) {}

  std::string table_;
  std::vector<IteratorSpec> iterator_specs_;
  std::vector<sql::DefineIndexStatement> definitions_;
  ExpressionMap<NearestRequest> nearest_requests_;
  FullTextSearches text_search_;
};

}  // namespace tolvane::idx
