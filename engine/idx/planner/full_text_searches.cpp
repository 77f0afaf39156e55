/*
 * Carries a table's MATCHES conditions from the planner's options to the answers of the search
 * functions. Building gathers the text-match accesses, opens their indexes and files one shared
 * entry under the expression and, where given, under the match reference; the lookups that follow
 * only read those maps. Answers then come by two routes: one finds the record's document id or
 * asks the index under the transaction's lock, the other computes the indexed path on the current
 * document and analyses that text. The judged tests tell a caller which route an entry calls for;
 * the methods themselves do not switch.
 */
#include "engine/idx/planner/full_text_searches.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/current_doc.h"
#include "engine/idx/ft/search_output.h"
#include "engine/idx/planner/text_match_iterator.h"
#include "engine/idx/statement_writers.h"
#include "engine/key/index_key_names.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::idx {
namespace {

// A key for a map lookup that borrows the expression.
ExpressionPtr full_text_borrowed(const sql::Expression& exp) { return ExpressionPtr(ExpressionPtr{}, &exp); }

// The bounds are tested before the cast because converting a float outside the 64-bit range is
// undefined in C++. The upper literal rounds to 2^63, the first value that no longer fits, hence
// >=; so 1e300 gives the largest integer and 2.9 gives 2.
std::int64_t full_text_float_to_i64(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

}  // namespace

std::optional<std::uint8_t> match_reference(const sql::Value& v) {
  const auto* n = std::get_if<sql::Number>(&v.variant());
  if (n == nullptr) return std::nullopt;
  const std::int64_t i = std::visit(
      [](const auto& x) -> std::int64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return x;
        } else if constexpr (std::is_same_v<T, double>) {
          return full_text_float_to_i64(x);
        } else {
          return x.to_i64().value_or(0);
        }
      },
      static_cast<const sql::Number::variant&>(*n));
  // The cast to unsigned comes first so that the mask works on the two's complement bits: 257
  // becomes 1, 256 becomes 0 and -1 becomes 255. Different numbers can therefore name the same
  // reference.
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) & 0xFFU);
}

// Works in two passes: the first only filters and checks the options, the second opens indexes and
// builds entries. An error in either returns at once and drops whatever was built so far.
Result<FullTextSearches> FullTextSearches::create(const dbs::Frame& frame, const PlanIndexes& indexes) {
  std::vector<std::pair<ExpressionPtr, AccessPtr>> matches;
  std::unordered_set<std::uint8_t> refs;
  for (const auto& [exp, access] : indexes.options) {
    if (access->index_ref >= indexes.definitions.size()) continue;
    if (!std::holds_alternative<sql::SearchParams>(indexes.definitions[access->index_ref].index)) continue;
    const auto* m = std::get_if<AccessOperator::TextMatch>(&access->op);
    if (m == nullptr) continue;
    // Conditions without a reference never clash, however many there are. A second condition with
    // a reference already in the set is an error, since a search function could not tell which of
    // the two it means.
    if (m->reference && !refs.insert(*m->reference).second) return fail(err::DuplicatedMatchRef{*m->reference});
    matches.emplace_back(exp, access);
  }
  FullTextSearches out;
  // A table without MATCHES conditions stops here, before a namespace or database is asked for and
  // before any writer or index is touched.
  if (matches.empty()) return out;
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  const rt::Cancellation& cancel = frame.ctx().cancellation();
  TRY(write_out_statement_writers(frame));
  for (auto& [exp, access] : matches) {
    // The reference is to the map's own slot, created null on first use and filled just below. Two
    // conditions over the same index thus share one opened index, and the second skips the open.
    std::shared_ptr<const FullTextIndex>& index = out.ft_indexes_[access->index_ref];
    if (!index) {
      const sql::DefineIndexStatement& ix = indexes.definitions[access->index_ref];
      index = std::make_shared<const FullTextIndex>(
          TRY(FullTextIndex::open(*frame.ctx().index_stores(), frame.txn(), cancel, key::index_key_names_new(ns, db, ix),
                                  std::get<sql::SearchParams>(ix.index), TreeStoreMode::Read)));
    }
    // Either list is enough: an index that proposes records and one that only lends its entries to
    // a table scan both have the readable copy decide.
    const bool judged = std::ranges::find(indexes.row_judged, access->index_ref) != indexes.row_judged.end() ||
                        std::ranges::find(indexes.scan_judged, access->index_ref) != indexes.scan_judged.end();
    std::shared_ptr<const FullTextEntry> entry =
        TRY(FullTextEntry::create(frame.txn(), cancel, *index, access, judged));
    if (!entry) continue;
    // The entry is copied into the reference map before it is moved into the expression map below;
    // swapping the two steps would file a null entry under the reference.
    if (const auto ref = std::get<AccessOperator::TextMatch>(access->op).reference) {
      out.match_ref_entries_.insert_or_assign(*ref, entry);
    }
    out.any_judged_ = out.any_judged_ || judged;
    out.match_entries_.insert_or_assign(exp, std::move(entry));
  }
  return out;
}

std::shared_ptr<const FullTextEntry> FullTextSearches::entry(const sql::Expression& exp) const {
  // The map hashes and compares expressions by value, so an equal expression at another address is
  // found too. The borrowed key owns nothing and serves only for this call.
  const auto found = match_entries_.find(full_text_borrowed(exp));
  return found == match_entries_.end() ? nullptr : found->second;
}

// Null covers both an argument that is no number and a number whose low 8 bits no condition
// carries.
std::shared_ptr<const FullTextEntry> FullTextSearches::text_match_entry(const sql::Value& match_ref) const {
  const std::optional<std::uint8_t> ref = match_reference(match_ref);
  if (!ref || match_ref_entries_.empty()) return nullptr;
  const auto found = match_ref_entries_.find(*ref);
  return found == match_ref_entries_.end() ? nullptr : found->second;
}

std::optional<std::pair<std::shared_ptr<const FullTextEntry>, std::shared_ptr<const FullTextIndex>>>
FullTextSearches::text_match_entry_and_index(const sql::Value& match_ref) const {
  std::shared_ptr<const FullTextEntry> entry = text_match_entry(match_ref);
  if (!entry) return std::nullopt;
  const auto found = ft_indexes_.find(entry->access->index_ref);
  if (found == ft_indexes_.end()) return std::nullopt;
  // Both handles are shared, so the caller's pair keeps the entry and the index alive by itself.
  // The entry may be moved here because its index_ref was already used for the lookup.
  return std::pair{std::move(entry), found->second};
}

Result<bool> FullTextSearches::record_matches(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                              const std::string& table, const sql::Thing& rid,
                                              const sql::Expression& exp) const {
  // The table is compared first because the entries belong to this table's indexes; a record of
  // another table is reported like a condition without an entry, as an error and not as false.
  const std::shared_ptr<const FullTextEntry> found = rid.tb == table ? entry(exp) : nullptr;
  if (!found) return fail(err::NoIndexFoundForMatch{sql::to_text(exp).value_or(std::string())});
  const kvs::Val key = TRY(sql::stored::thing_key_bytes(rid));
  auto g = TRY(txn.lock(cancel));
  std::optional<DocId> doc;
  {
    // The transaction's lock is taken before the guard on the document ids, the same order as in
    // score; keep it, as opposite orders could deadlock. The guard ends with the block, since the
    // term test reads only the entry's unchanging documents.
    auto ids_guard = found->doc_ids->lock.read();
    doc = TRY(found->doc_ids->value.get_doc_id(*g, key));
  }
  // A record the index has given no document id simply does not match.
  return doc && found->holds_all_terms(*doc);
}

bool FullTextSearches::judged(const sql::Expression& exp) const {
  if (!any_judged_) return false;  // asked for every record: no lookup where nothing is judged
  const std::shared_ptr<const FullTextEntry> found = entry(exp);
  return found && found->judged;
}

bool FullTextSearches::judged_ref(const sql::Value& match_ref) const {
  if (!any_judged_) return false;
  const std::shared_ptr<const FullTextEntry> found = text_match_entry(match_ref);
  return found && found->judged;
}

Result<std::optional<ReadableTextMatch>> FullTextSearches::readable_text(const dbs::Frame& frame,
                                                                         const FullTextEntry& entry) const {
  const auto index = ft_indexes_.find(entry.access->index_ref);
  // An empty result here means there is nothing to read, not a failure: the callers turn it into
  // false or NONE, while errors from computing the path are passed on.
  if (index == ft_indexes_.end() || !entry.access->idiom || frame.doc() == nullptr) return std::nullopt;
  // The path computed over the readable copy, with the session's permissions: what a link leads
  // to is read as the session may read it.
  sql::Value value = TRY(eval::compute(*entry.access->idiom, frame));
  if (std::holds_alternative<sql::Value::None>(value.variant())) return std::nullopt;
  return std::optional<ReadableTextMatch>(
      TRY(ReadableTextMatch::analyse(index->second->analyzer(), entry.term_texts, std::move(value))));
}

// Unlike record_matches, a condition without an entry is plain false here, not an error.
Result<bool> FullTextSearches::readable_matches(const dbs::Frame& frame, const sql::Expression& exp) const {
  const std::shared_ptr<const FullTextEntry> found = entry(exp);
  if (!found) return false;
  const std::optional<ReadableTextMatch> text = TRY(readable_text(frame, *found));
  return text && text->holds_all_terms();
}

Result<sql::Value> FullTextSearches::readable_score(const dbs::Frame& frame, const sql::Value& match_ref) const {
  const std::shared_ptr<const FullTextEntry> found = text_match_entry(match_ref);
  // An entry has a scorer only when its index scores with BM25; for other indexes the score is
  // NONE even if the text matches.
  if (!found || !found->scorer) return sql::Value(sql::Value::None{});
  const std::optional<ReadableTextMatch> text = TRY(readable_text(frame, *found));
  if (!text) return sql::Value(sql::Value::None{});
  return sql::Value(sql::Number(static_cast<double>(text->score(*found->scorer, *found->terms_docs))));
}

Result<sql::Value> FullTextSearches::readable_highlight(const dbs::Frame& frame, const sql::Value& match_ref,
                                                        sql::Value prefix, sql::Value suffix) const {
  auto found = text_match_entry_and_index(match_ref);
  if (!found) return sql::Value(sql::Value::None{});
  const auto& [entry, index] = *found;
  const std::optional<ReadableTextMatch> text = TRY(readable_text(frame, *entry));
  if (!text) return sql::Value(sql::Value::None{});
  // The idiom and the current document are dereferenced without a test because readable_text gives
  // no text when either is missing. This step must stay behind that check.
  HighlightState state =
      highlight_state_new(std::move(prefix), std::move(suffix), *entry->access->idiom, frame.doc()->value());
  // An index without highlights keeps no occurrence: the texts stand unmarked, as they do for it.
  if (index->highlighting()) text->record_offsets(state);
  return highlight_output(std::move(state));
}

Result<sql::Value> FullTextSearches::readable_offsets(const dbs::Frame& frame, const sql::Value& match_ref) const {
  auto found = text_match_entry_and_index(match_ref);
  // An index without highlighting answers NONE before the text is read, whereas readable_highlight
  // goes on and returns the texts unmarked.
  if (!found || !found->second->highlighting()) return sql::Value(sql::Value::None{});
  const std::optional<ReadableTextMatch> text = TRY(readable_text(frame, *found->first));
  if (!text) return sql::Value(sql::Value::None{});
  // Prefix, suffix, path and document are left empty because only the recorded positions are put
  // out, not marked text.
  HighlightState state = highlight_state_new(sql::Value(), sql::Value(), sql::Idiom{}, sql::Value());
  text->record_offsets(state);
  return offsets_output(state);
}

std::unique_ptr<dbs::IndexIterator> FullTextSearches::new_iterator(const sql::Expression& exp) const {
  const std::shared_ptr<const FullTextEntry> found = entry(exp);
  if (!found) return nullptr;
  return std::make_unique<TextMatchIterator>(*found);
}

Result<sql::Value> FullTextSearches::score(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                           const sql::Value& match_ref, const sql::Thing& rid,
                                           std::optional<DocId> carried) const {
  const std::shared_ptr<const FullTextEntry> found = text_match_entry(match_ref);
  if (!found || !found->scorer) return sql::Value(sql::Value::None{});
  auto g = TRY(txn.lock(cancel));
  // A carried id saves building the record's key and looking it up. It is used as it comes, so an
  // id from another index would score the wrong document.
  std::optional<DocId> doc = carried;
  if (!doc) {
    const kvs::Val key = TRY(sql::stored::thing_key_bytes(rid));
    auto ids_guard = found->doc_ids->lock.read();
    doc = TRY(found->doc_ids->value.get_doc_id(*g, key));
  }
  // A record without a document id has no score, which is NONE and not zero.
  if (!doc) return sql::Value(sql::Value::None{});
  const float s = TRY(found->scorer->document_score(*g, *doc));
  return sql::Value(sql::Number(static_cast<double>(s)));
}

Result<sql::Value> FullTextSearches::highlight(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                               const sql::Value& match_ref, const sql::Thing& rid, sql::Value prefix,
                                               sql::Value suffix, const sql::Value& document) const {
  auto found = text_match_entry_and_index(match_ref);
  if (!found) return sql::Value(sql::Value::None{});
  const auto& [entry, index] = *found;
  const sql::Idiom empty_path;
  // An access without an idiom falls back to the empty path, which is a local here and so must
  // outlive the highlight call below.
  const sql::Idiom& path = entry->access->idiom ? *entry->access->idiom : empty_path;
  auto g = TRY(txn.lock(cancel));
  return index->highlight(*g, rid, entry->terms, std::move(prefix), std::move(suffix), path, document);
}

Result<sql::Value> FullTextSearches::offsets(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                             const sql::Value& match_ref, const sql::Thing& rid) const {
  auto found = text_match_entry_and_index(match_ref);
  if (!found) return sql::Value(sql::Value::None{});
  // The lock is taken only after the entry is found, so an unknown reference answers NONE without
  // waiting for the transaction.
  auto g = TRY(txn.lock(cancel));
  return found->second->extract_offsets(*g, rid, found->first->terms);
}

}  // namespace tolvane::idx
