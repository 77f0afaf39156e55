/*
 * Carries out the index side of a SELECT over one table. Creation prepares the full-text
 * conditions and runs the nearest-neighbour searches an MTREE index serves, while the other
 * nearest-neighbour conditions get a list that fills as records are offered. The chosen plan's
 * specifications are then appended, and explaining or iterating looks them up by the position the
 * append returned. A nearest-neighbour test of one record is answered from a finished search, from
 * the results of an earlier pass, or by offering the record to its list.
 */
#include "engine/idx/planner/query_executor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/fnc/knn_operand.h"
#include "engine/fnc/vector_distance.h"
#include "engine/idx/entry_segments.h"
#include "engine/idx/mtree_handle.h"
#include "engine/idx/planner/knn_scan_list.h"
#include "engine/idx/statement_writers.h"
#include "engine/idx/trees/distance_key_order.h"
#include "engine/sql/value/sort.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/value_codec.h"

namespace tolvane::idx {
namespace {

// The value an array column was indexed under for `v`: an array column writes one entry per
// element (an empty array one Null), so a lookup of a whole array looks up its first element;
// the WHERE condition then keeps only the records that really match. An element (of CONTAINS,
// INSIDE, CONTAINSANY, CONTAINSALL) is looked up as it is, a list too. A column ending in a
// flatten part keeps its arrays whole.
sql::Value executor_lookup_value(const sql::DefineIndexStatement& ix, const sql::Value& v, bool element) {
  const auto* array = std::get_if<sql::Array>(&v.variant());
  // With element set, [1, 2] is looked up as [1, 2]; without it the lookup uses 1.
  if (array == nullptr || element) return v;
  // The first column decides, so the definition must have at least one.
  const sql::Idiom& col = ix.cols.idioms.front();
  if (!col.parts.empty() && std::holds_alternative<sql::Part::Flatten>(col.parts.back())) return v;
  if (array->values.empty()) return sql::Value(sql::Value::Null{});
  return array->values.front();
}

// Gives one lookup value per input, in the same order and with duplicates kept: [[1, 2], 1, []]
// becomes [1, 1, NULL] when elements is false and the column does not end in a flatten part.
std::vector<sql::Value> executor_lookup_values(const sql::DefineIndexStatement& ix, const sql::Array& values,
                                               bool elements) {
  std::vector<sql::Value> out;
  out.reserve(values.values.size());
  for (const sql::Value& v : values.values) out.push_back(executor_lookup_value(ix, v, elements));
  return out;
}

std::unique_ptr<dbs::IndexIterator> executor_boxed(IndexIterator it) { return std::make_unique<IndexIterator>(std::move(it)); }

// One iterator after the other.
class ChainedIndexIterator final : public dbs::IndexIterator {
 public:
  ChainedIndexIterator(idx::IndexIterator first, idx::IndexIterator second)
      : first_(std::move(first)), second_(std::move(second)) {}
  // An empty batch from the first iterator marks its end, so the same call goes on to the second;
  // handing the empty batch to the caller would look like the end of both.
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

// The records of a nearest-neighbour search, nearest first, in batches.
class KnnIndexIterator final : public dbs::IndexIterator {
 public:
  explicit KnnIndexIterator(std::shared_ptr<const KnnEntry> entry) : entry_(std::move(entry)) {}
  Result<std::vector<dbs::IndexHit>> next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) override {
    std::vector<dbs::IndexHit> out;
    // Checked before locking, so a finished iteration does not wait for the transaction.
    if (next_ >= entry_->res.size()) return out;
    auto g = txn.lock();
    // The limit counts records found, not ids tried, so vanished docs do not shrink a batch to
    // nothing while later ids remain. next_ moves on before the lookup, so each id is tried once
    // across calls.
    while (next_ < entry_->res.size() && out.size() < limit) {
      const std::uint64_t doc = entry_->res[next_++];
      auto doc_key = TRY(entry_->doc_ids->get_doc_key(*g, doc));
      // A doc id whose record has gone since the search finds nothing.
      if (!doc_key) continue;
      sql::stored::StoredReader in{std::span<const std::uint8_t>(*doc_key)};
      auto thing = sql::stored::stored_read<sql::Thing>(in);
      if (!thing) return fail(sql::stored::to_engine_error(std::move(thing).error()));
      out.emplace_back(std::move(*thing), std::nullopt);
    }
    return out;
  }

 private:
  std::shared_ptr<const KnnEntry> entry_;
  std::size_t next_ = 0;
};

// The tree keeps every doc tied at the k-th distance; the answer is exactly k, and of those tied the
// smaller record ids, as the comparison of every record answers. A doc whose record has gone
// finds nothing either way.
Result<std::vector<std::uint64_t>> executor_exactly_k(kvs::Transaction& tx, const DocIds& doc_ids,
                                                      const std::vector<RankedDoc>& ranked, std::uint64_t k) {
  // Expects ranked in ascending distance. With distances 1, 2, 2, 2 and k = 2, kth is 2 and first
  // ends at 1: the doc at distance 1 stays, and the three tied docs compete by record id for the
  // one place left.
  std::vector<std::uint64_t> out;
  for (const RankedDoc& r : ranked) out.push_back(r.doc);
  // With no more than k docs there is no tie to break. The test for zero also keeps ranked[k - 1]
  // in range.
  if (ranked.size() <= k || k == 0) return out;
  const double kth = ranked[k - 1].distance;
  // A tie means that DistanceKeyLess puts neither distance before the other, so equality here
  // cannot disagree with that order, as a plain == might for NaN.
  const auto same = [kth](double d) { return !DistanceKeyLess{}(d, kth) && !DistanceKeyLess{}(kth, d); };
  std::size_t first = k - 1;
  while (first > 0 && same(ranked[first - 1].distance)) --first;
  struct Tied {
    sql::Thing rid;
    std::uint64_t doc;
  };
  std::vector<Tied> tied;
  for (std::size_t i = first; i < ranked.size() && same(ranked[i].distance); ++i) {
    auto doc_key = TRY(doc_ids.get_doc_key(tx, ranked[i].doc));
    // A vanished record leaves its place to the next tied one, so the answer falls below k only
    // when too few tied records remain.
    if (!doc_key) continue;
    sql::stored::StoredReader in{std::span<const std::uint8_t>(*doc_key)};
    auto thing = sql::stored::stored_read<sql::Thing>(in);
    if (!thing) return fail(sql::stored::to_engine_error(std::move(thing).error()));
    tied.push_back({std::move(*thing), ranked[i].doc});
  }
  sql::stable_sort_by(tied, [](const Tied& a, const Tied& b) { return ThingLess{}(a.rid, b.rid); });
  // Until here out holds every ranked doc. Cutting it to first keeps those before the tie, and the
  // tied docs then fill it up to k.
  out.resize(first);
  for (std::size_t i = 0; i < tied.size() && out.size() < k; ++i) out.push_back(tied[i].doc);
  return out;
}

// The searches of the nearest-neighbour conditions an MTREE index serves, run under one lock of
// the statement's transaction, after the writes the statement still holds for its indexes.
Result<ExpressionMap<std::shared_ptr<const KnnEntry>>> executor_knn_searches(const dbs::Frame& frame,
                                                                              const PlanIndexes& indexes) {
  TRY(write_out_statement_writers(frame));
  ExpressionMap<std::shared_ptr<const KnnEntry>> out;
  // The lock is taken only once a servable condition turns up. The guard lives outside the loop
  // because tx refers into it and later rounds reuse it.
  std::optional<kvs::SharedTransaction::Guard> g;
  for (const auto& [exp, access] : indexes.options) {
    if (access->index_ref >= indexes.definitions.size()) continue;
    const sql::DefineIndexStatement& ix = indexes.definitions[access->index_ref];
    const auto* params = std::get_if<sql::MTreeParams>(&ix.index);
    const auto* nearest = std::get_if<AccessOperator::Nearest>(&access->op);
    // An expression already searched is skipped, so a repeated condition costs one search.
    if (params == nullptr || nearest == nullptr || out.contains(exp)) continue;
    if (!g) g.emplace(TRY(frame.txn().lock(frame.ctx().cancellation())));
    kvs::Transaction& tx = **g;
    auto names = key::index_key_names_new(TRY(frame.opt().ns()), TRY(frame.opt().db()), ix);
    const MTreeHandle handle =
        TRY(MTreeHandle::open(*frame.ctx().index_stores(), tx, std::move(names), *params, TreeStoreMode::Read));
    KnnEntry entry;
    const std::vector<RankedDoc> ranked = TRY(handle.knn_ranked(tx, nearest->vector, nearest->k));
    entry.res = TRY(executor_exactly_k(tx, *handle.shared_doc_ids(), ranked, nearest->k));
    // Filled from the trimmed list, not from ranked, so that the test of one record and the
    // iteration agree on the same k docs.
    entry.members.insert(entry.res.begin(), entry.res.end());
    // The handle ends with this round of the loop, while iterators and record tests still
    // translate ids later, so the entry shares ownership of the doc ids.
    entry.doc_ids = handle.shared_doc_ids();
    out.insert_or_assign(exp, std::make_shared<const KnnEntry>(std::move(entry)));
  }
  return out;
}

// Whether the failure says the value is no vector (or none of the length wanted), not that
// reading it failed.
bool executor_no_vector(const EngineError& e) {
  return e.is<err::InvalidVectorValue>() || e.is<err::InvalidVectorDimension>() || e.is<err::TryFrom>();
}

// The record's vector as the field's MTREE holds it (nested arrays flattened, in its element
// type), or its numbers where the field has none; nothing where the field gives no vector of the
// query's length, which takes no part, as the tree never holds one.
Result<std::optional<std::vector<sql::Number>>> executor_scan_vector(const sql::Value& field,
                                                                     const KnnScanEntry& scan) {
  using Out = std::optional<std::vector<sql::Number>>;
  // With a tree the field is converted first, so the distance is measured on the numbers as the
  // tree holds them, not as the record wrote them.
  if (scan.tree) {
    auto held = Vector::from_value(mtree_vector_type_of(scan.tree->vector_type), scan.tree->dimension, field);
    if (!held) {
      // A value that is no vector merely drops out of the ranking; other failures are passed on.
      if (executor_no_vector(held.error())) return Out{};
      return std::unexpected(std::move(held).error());
    }
    // The dimension belongs to the tree, the wanted length to the query: a query of 3 numbers
    // leaves out a field of 4 even where the tree's dimension is 4.
    if (held->len() != scan.vector->size()) return Out{};
    return Out{held->numbers()};
  }
  auto numbers = fnc::knn_vector_from_value(field);
  if (!numbers) {
    if (executor_no_vector(numbers.error())) return Out{};
    return std::unexpected(std::move(numbers).error());
  }
  if (numbers->size() != scan.vector->size()) return Out{};
  return Out{std::move(*numbers)};
}

// A lookup key for an expression the caller holds: shares nothing, owns nothing.
ExpressionPtr executor_borrowed(const sql::Expression& exp) { return ExpressionPtr(std::shared_ptr<void>(), &exp); }

// One end of a range as EXPLAIN shows it. An open end appears with the value NONE beside its
// inclusive flag.
sql::Value executor_range_end(const RangeBound& end) {
  sql::Object out;
  out.entries.insert_or_assign("inclusive", sql::Value(end.inclusive));
  out.entries.insert_or_assign("value", end.value);
  return sql::Value(std::move(out));
}

}  // namespace

// An open lower end is stored as NONE, and such an interval already takes in the NONE and NULL
// entries; chaining them in front of it would return those records twice.
bool range_misses_empty_values(const RangeBound& lower) {
  return !std::holds_alternative<sql::Value::None>(lower.value.variant());
}

Result<QueryExecutor> QueryExecutor::create(const dbs::Frame& frame, std::string table, PlanIndexes indexes,
                                            ExpressionMap<NearestRequest> nearest_requests) {
  // Found out first because executor_knn_searches writes out the statement's held index writes
  // even when it then searches nothing; without a servable condition that call is left out.
  bool vector_search = false;
  for (const auto& [exp, access] : indexes.options) {
    if (access->index_ref >= indexes.definitions.size()) continue;
    const sql::Index& kind = indexes.definitions[access->index_ref].index;
    if (std::holds_alternative<sql::MTreeParams>(kind)) {
      if (std::holds_alternative<AccessOperator::Nearest>(access->op)) vector_search = true;
    }
  }
  FullTextSearches text_search = TRY(FullTextSearches::create(frame, indexes));
  ExpressionMap<std::shared_ptr<const KnnEntry>> knn_entries;
  if (vector_search) knn_entries = TRY(executor_knn_searches(frame, indexes));
  ExpressionMap<KnnScanEntry> knn_scans;
  for (auto& [exp, request] : nearest_requests) {
    // A condition gets either a finished search or a scan list, not both.
    if (knn_entries.contains(exp)) continue;
    // The list is held through a shared pointer, so the const methods of the executor can still
    // offer records to it.
    knn_scans.insert_or_assign(exp, KnnScanEntry{std::make_shared<KnnScanList>(request.k), std::move(request.idiom),
                                                 std::move(request.vector), std::move(request.distance),
                                                 std::move(request.beside), std::move(request.tree)});
  }
  // The definitions are moved out only now, since both kinds of search above are built from
  // indexes while it is still whole.
  QueryExecutor out(std::move(table), std::move(indexes.definitions), std::move(knn_entries), std::move(knn_scans));
  out.text_search_ = std::move(text_search);
  return out;
}

// Only the address of cond is kept, and named_record compares addresses, so an equal copy of the
// condition yields null. make_shared needs a public constructor; the tag, whose own constructor is
// private, keeps other callers from using it.
std::shared_ptr<QueryExecutor> QueryExecutor::shared_named_record(std::string table, sql::Thing named,
                                                                  const sql::Value& cond) {
  return std::make_shared<QueryExecutor>(NamedRecordTag{}, std::move(table), std::move(named), cond);
}

// Compares by value, so an equal expression elsewhere in the condition matches too. A range
// answers false, because it may fold several bounds and does not stand for one condition.
bool QueryExecutor::is_iterator_condition(std::uint16_t iterator_ref, const sql::Expression& exp) const {
  if (iterator_ref >= iterator_specs_.size()) return false;
  const auto* single = std::get_if<IteratorSpec::Single>(&iterator_specs_[iterator_ref]);
  return single != nullptr && single->exp && *single->exp == exp;
}

Result<bool> QueryExecutor::record_in_knn(const dbs::Frame& frame, const sql::Thing& rid,
                                          const sql::Expression& exp) const {
  // The key points at exp without owning it, so it serves the lookups of this call and must not be
  // stored.
  const ExpressionPtr key = executor_borrowed(exp);
  if (auto found = knn_entries_.find(key); found != knn_entries_.end()) {
    if (rid.tb != table_) return false;
    // The search knows records by doc id, so the record id is encoded as a key, translated through
    // the index's doc ids and then tested against members. A record without a doc id cannot be
    // among the nearest.
    const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
    std::optional<std::uint64_t> doc;
    {
      // The enclosing block releases the lock as soon as the doc id is read.
      auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
      doc = TRY(found->second->doc_ids->get_doc_id(*g, doc_key));
    }
    if (!doc) return false;
    return found->second->members.contains(*doc);
  }
  // In the answering pass the lists are left alone: the kept records are looked up by table and
  // then by condition, and a missing level means that the record was not kept.
  const auto& stage = frame.ctx().stage();
  if (stage) {
    if (const auto* answering = std::get_if<dbs::PlannerStage::Iterate>(&*stage)) {
      if (!answering->results) return false;
      auto table = answering->results->tables.find(rid.tb);
      if (table == answering->results->tables.end()) return false;
      auto kept = table->second.find(key);
      return kept != table->second.end() && kept->second.contains(rid);
    }
  }
  auto scan = knn_scans_.find(key);
  // A condition known to neither map lets the record pass.
  if (scan == knn_scans_.end()) return true;
  return knn_scan_offer(frame, rid, scan->second);
}

// Returns false only for a record that fails a condition beside this one. A record passed over for
// its field, vector or distance still gives true, because this pass only gathers and the list's
// results decide later.
Result<bool> QueryExecutor::knn_scan_offer(const dbs::Frame& frame, const sql::Thing& rid,
                                           const KnnScanEntry& scan) {
  // Tested before ranking, because a record that these conditions reject would otherwise use up
  // one of the k places: with k = 2 and the nearest record rejected, only one match would be left.
  if (scan.beside) {
    for (const sql::Value& cond : *scan.beside) {
      if (!TRY(eval::compute(cond, frame)).is_truthy()) return false;
    }
  }
  const sql::Value field = TRY(eval::compute(*scan.idiom, frame));
  if (std::holds_alternative<sql::Value::None>(field.variant()) ||
      std::holds_alternative<sql::Value::Null>(field.variant())) {
    return true;
  }
  std::optional<std::vector<sql::Number>> found = TRY(executor_scan_vector(field, scan));
  if (!found) return true;
  std::vector<sql::Number> vector = std::move(*found);
  // Looks at the converted vector, which holds the numbers the distance will use, not at the field
  // as stored.
  const auto unmeasurable = [](const sql::Number& n) {
    const auto* f = std::get_if<double>(&n);
    return f != nullptr && !std::isfinite(*f);
  };
  if (std::ranges::any_of(vector, unmeasurable)) return true;
  // Matches the element type the vector was read in; without a tree the distance is computed as
  // F64.
  const VectorType type = scan.tree ? mtree_vector_type_of(scan.tree->vector_type) : VectorType::F64;
  const sql::Number d = TRY(fnc::vector_distance(frame.ctx(), scan.distance, std::move(vector), *scan.vector, type));
  // A record farther than the largest distance is never among the nearest (a tree never holds it).
  // A distance that is not a number (a similarity of a constant vector) ranks last.
  if (const auto* f = std::get_if<double>(&d); f != nullptr && std::isinf(*f)) return true;
  scan.list->offer(d, rid);
  return true;
}

Result<void> QueryExecutor::offer_to_knn_scans(const dbs::Frame& frame, const sql::Thing& rid) const {
  if (rid.tb != table_) return {};
  // The bool is dropped because failing the conditions beside one list must not keep the record
  // from the other lists. TRY still passes errors on.
  for (const auto& [exp, scan] : knn_scans_) (void)TRY(knn_scan_offer(frame, rid, scan));
  return {};
}

// Call this once gathering is complete: the sets go into a map of their own, which record_in_knn
// reads back through the stage of the answering pass.
ExpressionMap<KnnThingSet> QueryExecutor::knn_scan_results() const {
  ExpressionMap<KnnThingSet> out;
  for (const auto& [exp, scan] : knn_scans_) out.insert_or_assign(exp, scan.list->nearest_set());
  return out;
}

// If a condition of read is missing beside some list, the iteration would skip records which that
// list should rank. With a list beside {a = 1, b = 2}, reading by a = 1 is enough, while reading
// by c = 3 is not. An empty read gives true.
bool QueryExecutor::knn_scans_within(const std::vector<ExpressionPtr>& read) const {
  const auto beside_all = [&](const ExpressionPtr& exp) {
    if (!exp) return knn_scans_.empty();
    return std::ranges::all_of(knn_scans_, [&](const auto& scan) {
      // A list with no conditions beside it ranks every record, so a read narrowed by a condition
      // cannot cover it.
      if (!scan.second.beside) return false;
      return std::ranges::any_of(*scan.second.beside, [&](const sql::Value& cond) {
        const auto* e = std::get_if<Box<sql::Expression>>(&cond.variant());
        return e != nullptr && **e == *exp;
      });
    });
  };
  return std::ranges::all_of(read, beside_all);
}

Result<std::uint16_t> QueryExecutor::add_iterator(IteratorSpec spec) {
  // Refuses to append once 65535 entries are held, so positions run from 0 to 65534 and the cast
  // below cannot wrap.
  if (iterator_specs_.size() >= std::numeric_limits<std::uint16_t>::max()) {
    return fail(err::QueryNotExecutedDetail{"The plan needs more index iterators than one statement can hold."});
  }
  iterator_specs_.push_back(std::move(spec));
  return static_cast<std::uint16_t>(iterator_specs_.size() - 1);
}

sql::Value QueryExecutor::explain(std::uint16_t iterator_ref) const {
  if (iterator_ref >= iterator_specs_.size()) return sql::Value(sql::Value::None{});
  // An entry names its index only when the position holds one.
  const auto add_index_name = [&](sql::Object& out, std::uint16_t ref) {
    if (ref >= definitions_.size()) return;
    out.entries.insert_or_assign("index", sql::Value(sql::Strand{definitions_[ref].name.value}));
  };
  // A single access describes its operator, while a range shows its two ends.
  return std::visit(
      [&]<class T>(const T& spec) -> sql::Value {
        if constexpr (std::is_same_v<T, IteratorSpec::Single>) {
          sql::Object out = index_access_explain(*spec.access);
          add_index_name(out, spec.access->index_ref);
          return sql::Value(std::move(out));
        } else {
          sql::Object out;
          add_index_name(out, spec.index_ref);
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
  // Both kinds carry the index position, but in different places. Reading it here lets one bounds
  // test protect every later use of definitions_.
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
  // Must come before the tests of the index kind: an MTREE index is neither full-text, plain nor
  // unique, so a nearest-neighbour access would otherwise end as null. The iterator shares the
  // entry made at creation and repeats no search.
  if (const auto* single = std::get_if<IteratorSpec::Single>(&spec);
      single != nullptr && std::holds_alternative<AccessOperator::Nearest>(single->access->op)) {
    auto found = knn_entries_.find(single->exp);
    if (found == knn_entries_.end()) return nullptr;
    return std::make_unique<KnnIndexIterator>(found->second);
  }
  if (std::holds_alternative<sql::SearchParams>(ix.index)) {
    const auto* single = std::get_if<IteratorSpec::Single>(&spec);
    // A full-text index is iterated for a single condition only; a range over one gives null.
    return single == nullptr ? nullptr : text_search_.new_iterator(*single->exp);
  }
  const bool plain = std::holds_alternative<sql::Index::Idx>(ix.index);
  const bool unique = std::holds_alternative<sql::Index::Uniq>(ix.index);
  if (!plain && !unique) return nullptr;
  const IndexPlace at{TRY(opt.ns()), TRY(opt.db()), ix};
  if (const auto* range = std::get_if<IteratorSpec::Range>(&spec)) {
    IndexIterator interval = TRY(IndexIterator::interval(at, range->lower, range->upper));
    if (!range_misses_empty_values(range->lower)) return executor_boxed(std::move(interval));
    // A bound holds for a NONE or NULL field too, whose entries sort before every bound.
    const std::vector<sql::Value> empty{sql::Value(sql::Value::None{}), sql::Value(sql::Value::Null{})};
    // A value list needs the iterator of its index kind, whereas the interval above is made the
    // same way for both.
    IndexIterator empties =
        plain ? TRY(IndexIterator::plain_value_list(at, empty)) : TRY(IndexIterator::unique_value_list(at, empty));
    // The empties go first, so the chain follows the order of the index.
    return std::make_unique<ChainedIndexIterator>(std::move(empties), std::move(interval));
  }
  // A range has returned above, so only a single access can arrive here and std::get cannot throw.
  const AccessOperator& op = std::get<IteratorSpec::Single>(spec).access->op;
  if (const auto* eq = std::get_if<AccessOperator::Equal>(&op)) {
    const sql::Value v = executor_lookup_value(ix, eq->value, eq->element);
    // Equal numbers of other kinds, and equal decimals of other scales, lie under other keys, and
    // so do the lists and objects that hold them.
    if (equal_keys_scattered(v)) return executor_boxed(TRY(IndexIterator::equal_values(at, {v})));
    return executor_boxed(plain ? TRY(IndexIterator::plain_value(at, v)) : TRY(IndexIterator::unique_value(at, v)));
  }
  if (const auto* any = std::get_if<AccessOperator::Union>(&op)) {
    const std::vector<sql::Value> values = executor_lookup_values(ix, any->values, any->elements);
    // One scattered value sends the whole list through equal_values: in a list of a string and a
    // number, the number alone decides.
    if (std::ranges::any_of(values, equal_keys_scattered)) {
      return executor_boxed(TRY(IndexIterator::equal_values(at, values)));
    }
    return executor_boxed(plain ? TRY(IndexIterator::plain_value_list(at, values))
                       : TRY(IndexIterator::unique_value_list(at, values)));
  }
  // Other operators have no iterator on a plain or unique index.
  return nullptr;
}

}  // namespace tolvane::idx
