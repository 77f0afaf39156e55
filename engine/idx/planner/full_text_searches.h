// FullTextSearches: the full-text half of a table's QueryExecutor. Each SEARCH index that a
// MATCHES condition of the table uses is opened once for reading, and each such condition gets
// its FullTextEntry, filed under its expression and, when it carries one, its match reference.
// Answers the MATCHES test of a record, builds the condition's index iterator, and gives the
// search functions the score, highlights and offsets of a record. Read-only once built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/dbs/fwd.h"
#include "engine/dbs/planner_calls.h"
#include "engine/err/result.h"
#include "engine/idx/planner/full_text_entry.h"
#include "engine/idx/planner/readable_text_match.h"

namespace tolvane::idx {

// The match reference a search function's argument names: the low 8 bits of a number taken as a
// 64-bit integer (a float truncated and clamped, NaN 0; a decimal's integer part, 0 when it does
// not fit); none for any other value.
std::optional<std::uint8_t> match_reference(const sql::Value& v);

class FullTextSearches {
 public:
  // Fails with DuplicatedMatchRef before it opens anything when two conditions share a reference.
  static Result<FullTextSearches> create(const dbs::Frame& frame, const PlanIndexes& indexes);

  bool empty() const { return match_entries_.empty(); }

  std::shared_ptr<const FullTextEntry> entry(const sql::Expression& exp) const;
  std::shared_ptr<const FullTextEntry> text_match_entry(const sql::Value& match_ref) const;
  // The entry and its opened index; none when either is missing.
  std::optional<std::pair<std::shared_ptr<const FullTextEntry>, std::shared_ptr<const FullTextIndex>>>
  text_match_entry_and_index(const sql::Value& match_ref) const;

  // The MATCHES test of a record of `table` reached without the condition's own iterator:
  // NoIndexFoundForMatch when `rid` is of another table or no entry serves `exp` (a search text
  // computed only during the scan), for every session alike.
  Result<bool> record_matches(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, const std::string& table,
                              const sql::Thing& rid, const sql::Expression& exp) const;

  // A session judged by permissions meets a full-text index over what it may not read in full
  // (readable_index.h) only through its analyzer and statistics: the index proposes records, or
  // none (the table is scanned), and the value the session reads at the indexed path decides.
  // That value is analysed as the index analyses a record (ReadableTextMatch), so a hidden word
  // never makes a match, a score, a highlight or an offset, and what the session may read is
  // found wherever the index could not serve it. A record whose readable copy holds nothing at
  // the path answers NONE to the search functions.
  bool judged(const sql::Expression& exp) const;
  bool judged_ref(const sql::Value& match_ref) const;
  // Over the record of `frame`'s current document, read as the session reads it.
  Result<bool> readable_matches(const dbs::Frame& frame, const sql::Expression& exp) const;
  Result<sql::Value> readable_score(const dbs::Frame& frame, const sql::Value& match_ref) const;
  Result<sql::Value> readable_highlight(const dbs::Frame& frame, const sql::Value& match_ref, sql::Value prefix,
                                        sql::Value suffix) const;
  Result<sql::Value> readable_offsets(const dbs::Frame& frame, const sql::Value& match_ref) const;

  // The iterator of the condition `exp`; null when no entry serves it.
  std::unique_ptr<dbs::IndexIterator> new_iterator(const sql::Expression& exp) const;

  // `carried` is the document id the record came with from an iterator over the entry's own index.
  Result<sql::Value> score(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, const sql::Value& match_ref,
                           const sql::Thing& rid, std::optional<DocId> carried) const;
  Result<sql::Value> highlight(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                               const sql::Value& match_ref, const sql::Thing& rid, sql::Value prefix,
                               sql::Value suffix, const sql::Value& document) const;
  Result<sql::Value> offsets(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, const sql::Value& match_ref,
                             const sql::Thing& rid) const;

 private:
  std::unordered_map<std::uint16_t, std::shared_ptr<const FullTextIndex>> ft_indexes_;
  std::unordered_map<std::uint8_t, std::shared_ptr<const FullTextEntry>> match_ref_entries_;
  ExpressionMap<std::shared_ptr<const FullTextEntry>> match_entries_;
  bool any_judged_ = false;  // whether some entry is judged
  // The value the session reads at the entry's path, analysed; none where it reads nothing there.
  Result<std::optional<ReadableTextMatch>> readable_text(const dbs::Frame& frame, const FullTextEntry& entry) const;
};

}  // namespace tolvane::idx
