// QueryExecutor: the index state of one table target of a SELECT with a WHERE condition: the index
// definitions its condition tree met, the iterator specifications of the chosen plan (an
// Iterable::Index carries a position in that list) and what the MATCHES and KNN conditions need.
// Built before the plan is chosen, then given its iterator specifications, then shared read-only
// for the iteration. Plain and unique indexes open nothing here: their iterators read on demand.
// The executor a WHERE of `id = X` alone gets over a table without indexes is made without its
// condition tree (named_record_plan.h) and holds X as the plan computed it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/planner_calls.h"
#include "engine/err/result.h"
#include "engine/idx/index_iterator.h"
#include "engine/idx/docids/doc_ids.h"
#include "engine/idx/planner/cond_tree.h"
#include "engine/idx/planner/full_text_searches.h"
#include "engine/idx/planner/knn_results.h"
#include "engine/idx/planner/knn_scan_list.h"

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

// A nearest-neighbour condition an MTREE index answers: the doc ids of the search, run when the
// executor was built, nearest first, with the index's doc ids to turn them into records.
struct KnnEntry {
  std::vector<std::uint64_t> res;
  std::unordered_set<std::uint64_t> members;  // the same ids, for the test of one record
  std::shared_ptr<const DocIds> doc_ids;
};

// A nearest-neighbour condition answered by comparing every record: its list, the field to
// compare, the query vector, the distance and the conditions a record meets to be ranked (null:
// none). A record whose field is NONE or NULL, or whose vector holds a NaN or an infinity, is
// passed over, as an MTREE index never holds such a vector.
struct KnnScanEntry {
  std::shared_ptr<KnnScanList> list;
  std::shared_ptr<const sql::Idiom> idiom;
  std::shared_ptr<const std::vector<sql::Number>> vector;
  sql::Distance distance;
  std::shared_ptr<const std::vector<sql::Value>> beside;
  // The field's first MTREE: a record's vector is read as it holds it (NearestRequest::tree).
  std::optional<sql::MTreeParams> tree;
};

class QueryExecutor {
 public:
  // Takes over the tree's indexes and nearest requests: every nearest-neighbour condition an
  // MTREE index serves is searched at once, the others get a scan list; the full-text indexes its
  // MATCHES conditions use are opened.
  static Result<QueryExecutor> create(const dbs::Frame& frame, std::string table, PlanIndexes indexes,
                                      ExpressionMap<NearestRequest> nearest_requests);
  // What create makes from a tree that met no index and no nearest-neighbour condition, holding
  // the record id `named` that the condition `cond` (borrowed from the statement) names; made
  // where it is shared.
  static std::shared_ptr<QueryExecutor> shared_named_record(std::string table, sql::Thing named, const sql::Value& cond);

  // The record id the condition names where the executor was made by shared_named_record from this
  // very condition (`cond` is the same object); null otherwise.
  const sql::Thing* named_record(const sql::Value& cond) const {
    return named_ && named_cond_ == &cond ? &*named_ : nullptr;
  }

  // Appends a specification; its position is the iterator_ref of an Iterable::Index.
  Result<std::uint16_t> add_iterator(IteratorSpec spec);

  // The "plan" of an EXPLAIN entry; NONE for an unknown iterator_ref. It has an "index" field
  // only when the iterator's index position names one of the definitions.
  sql::Value explain(std::uint16_t iterator_ref) const;

  // The iterator of a specification; null when none fits it.
  Result<std::unique_ptr<dbs::IndexIterator>> new_iterator(const dbs::Options& opt, std::uint16_t iterator_ref) const;

  // Whether no brute-force nearest-neighbour comparison waits for this table.
  bool knn_table_empty() const { return knn_scans_.empty(); }

  // Whether iterator `iterator_ref` was built for the condition `exp` itself.
  bool is_iterator_condition(std::uint16_t iterator_ref, const sql::Expression& exp) const;
  // The nearest-neighbour test of the record in `frame` (its id `rid`) for the condition `exp`:
  // an index-served condition holds for the records its search found; a compared one, in the
  // answering pass, for the records the gathering pass kept, and in any other pass it offers the
  // record to its list (when it meets the conditions beside it) and holds.
  Result<bool> record_in_knn(const dbs::Frame& frame, const sql::Thing& rid, const sql::Expression& exp) const;
  // The gathering pass of a statement whose condition may write: the record in `frame` offered to
  // the list of every compared condition whose conditions beside it it meets, the rest of the
  // condition left to the answering pass.
  Result<void> offer_to_knn_scans(const dbs::Frame& frame, const sql::Thing& rid) const;
  // The records each compared condition kept, for the answering pass.
  ExpressionMap<KnnThingSet> knn_scan_results() const;
  // Whether an iteration reading the records that meet every condition of `read` reaches every
  // record a compared condition ranks: each of them stands beside every compared condition (a
  // null one stands for a condition no record need meet).
  bool knn_scans_within(const std::vector<ExpressionPtr>& read) const;

  // Only shared_named_record names the tag.
  class NamedRecordTag {
    friend class QueryExecutor;
    NamedRecordTag() = default;
  };
  QueryExecutor(NamedRecordTag, std::string table, sql::Thing named, const sql::Value& cond)
      : table_(std::move(table)), named_(std::move(named)), named_cond_(&cond) {}

  const std::string& table() const { return table_; }
  const std::vector<IteratorSpec>& iterator_specs() const { return iterator_specs_; }
  const std::vector<sql::DefineIndexStatement>& definitions() const { return definitions_; }
  const FullTextSearches& text_search() const { return text_search_; }

 private:
  // Offers the record to one compared condition's list; false when it fails a condition beside it.
  static Result<bool> knn_scan_offer(const dbs::Frame& frame, const sql::Thing& rid, const KnnScanEntry& scan);

  QueryExecutor(std::string table, std::vector<sql::DefineIndexStatement> definitions,
                ExpressionMap<std::shared_ptr<const KnnEntry>> knn_entries, ExpressionMap<KnnScanEntry> knn_scans)
      : table_(std::move(table)),
        definitions_(std::move(definitions)),
        knn_entries_(std::move(knn_entries)),
        knn_scans_(std::move(knn_scans)) {}

  std::string table_;
  std::vector<IteratorSpec> iterator_specs_;
  std::vector<sql::DefineIndexStatement> definitions_;
  FullTextSearches text_search_;
  ExpressionMap<std::shared_ptr<const KnnEntry>> knn_entries_;
  ExpressionMap<KnnScanEntry> knn_scans_;
  std::optional<sql::Thing> named_;
  const sql::Value* named_cond_ = nullptr;
};

}  // namespace tolvane::idx
