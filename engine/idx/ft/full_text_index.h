// FullTextIndex: one SEARCH index opened inside a statement's transaction, for one document step
// (write) or one reading use (read), then dropped. Opening reads the analyzer definition, the
// index state and the states of the four trees; it writes nothing, and only the node caches it
// takes from the registry outlive it.
//
// Writing a document: index_document or remove_document change the trees in their stores and the
// counters in memory; finish then writes every changed tree once (DocIds, DocLengths, Postings,
// Terms), each with its raised generation, the changed term document sets, and the index state with
// them. An index dropped without finish leaves its tree nodes, term sets and counters unwritten.
//
// Locks: the transaction's mutex is held only around storage work, never while text is analysed.
// Each tree structure sits behind its own lock, taken after the transaction's in the order
// DocIds, DocLengths, Postings, Terms, except that indexing takes Terms before it locks the
// transaction again for the term ids. Guards release on every path, including failures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/docids/doc_ids.h"
#include "engine/idx/ft/analyzer/analyzer.h"
#include "engine/idx/ft/doc_lengths.h"
#include "engine/idx/ft/full_text_state.h"
#include "engine/idx/ft/full_text_statistics.h"
#include "engine/idx/ft/offsets.h"
#include "engine/idx/ft/postings.h"
#include "engine/idx/ft/term_docs.h"
#include "engine/idx/ft/terms_docs.h"
#include "engine/idx/ft/terms.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/rt/cancel.h"
#include "engine/rt/rw_lock.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// A structure of an open index with its own lock; shared with what a query builds from the index.
template <class T>
struct Guarded {
  explicit Guarded(T v) : value(std::move(v)) {}
  rt::RwLock lock;
  T value;
};

struct Bm25Params {
  float k1 = 0;
  float b = 0;
  friend bool operator==(const Bm25Params&, const Bm25Params&) = default;
};

class FullTextIndex {
 public:
  static Result<FullTextIndex> open(IndexStoreRegistry& stores, kvs::SharedTransaction& txn,
                                    const rt::Cancellation& cancel, std::shared_ptr<const key::IndexKeyNames> names,
                                    const sql::SearchParams& params, TreeStoreMode mode);

  // Indexes the record's values, replacing what the index held for it. `previous`, when given, is
  // what the record held when the index last took it: a term it holds as often as before keeps its
  // posting untouched (an UPDATE changing a few words writes only theirs), provided the previous
  // values still analyse to the stored length, number of terms and shared terms
  // (unchanged_postings); else every posting is set.
  Result<void> index_document(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, const sql::Thing& rid,
                              std::vector<sql::Value> content,
                              std::optional<std::vector<sql::Value>> previous = std::nullopt);
  // Takes the record's document out of the index; a record without one changes nothing.
  Result<void> remove_document(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, const sql::Thing& rid);
  // Writes the changed trees and, when it changed, the index state.
  Result<void> finish(kvs::SharedTransaction& txn, const rt::Cancellation& cancel);
  // The same through the transaction, locked by the caller.
  Result<void> finish(kvs::Transaction& tx);
  // finish in the middle of a write (a statement's writer passing its share): everything changed
  // goes into the transaction but the postings' waiting list (which goes in once full), and the
  // index goes on writing, its trees over private caches that keep up to the cap set below of the
  // nodes they held, and its term sets up to theirs, so that the next documents do not read and
  // decode again the leaves and sets the last ones changed.
  Result<void> write_out(kvs::Transaction& tx);
  // The most bytes of tree nodes a write-out keeps, over all trees (0: none), and what they keep now.
  void set_keep_cap(std::size_t bytes);
  std::size_t kept_bytes() const;
  // The most bytes of term sets a write-out keeps, and the sets met since the last one may hold
  // before they are written out, within a document as between two (TermDocs::set_cap). Without
  // one (the default) none are kept, and the sets are written at finish.
  void set_term_sets_cap(std::size_t bytes) { term_docs_.set_cap(bytes); }
  // The most bytes the term ids the writer resolved may hold (0, the default: no bound).
  void set_term_ids_cap(std::size_t bytes);
  // What a write-out leaves held beside the kept nodes: the postings' waiting list, the term
  // sets it kept and the term ids resolved.
  std::size_t carried_bytes() const;

  Result<FullTextStatistics> statistics(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) const;

  // The query side, which writes nothing. A search text is analysed as a document is; tokens equal
  // in text and position collapse (a word written twice stays twice), and a word the dictionary
  // does not hold gives an empty slot. Slots follow the tokens' order.
  Result<QueryTerms> extract_query_terms(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                         std::string text) const;
  // The text of each query term, one per slot of extract_query_terms, known to the dictionary or
  // not. Reads nothing stored.
  Result<std::vector<std::string>> query_term_texts(std::string text) const;
  // One slot per query term; the caller holds the transaction's lock.
  Result<TermsDocs> get_terms_docs(kvs::Transaction& tx, const QueryTerms& terms) const;
  // The record's document id; none when the index does not hold the record.
  Result<std::optional<DocId>> get_doc_id(kvs::Transaction& tx, const sql::Thing& rid) const;
  // search::highlight of the record: NONE when the index does not hold it. Locked transaction.
  Result<sql::Value> highlight(kvs::Transaction& tx, const sql::Thing& rid, const QueryTerms& terms,
                               sql::Value prefix, sql::Value suffix, const sql::Idiom& path,
                               const sql::Value& document) const;
  // search::offsets of the record: NONE when the index does not hold it or found no occurrence.
  Result<sql::Value> extract_offsets(kvs::Transaction& tx, const sql::Thing& rid, const QueryTerms& terms) const;

  const FullTextState& state() const { return state_; }
  const std::optional<Bm25Params>& bm25() const { return bm25_; }
  bool highlighting() const { return highlighting_; }
  const Analyzer& analyzer() const { return analyzer_; }
  const std::shared_ptr<Guarded<DocIds>>& doc_ids() const { return doc_ids_; }
  const std::shared_ptr<Guarded<DocLengths>>& doc_lengths() const { return doc_lengths_; }
  const std::shared_ptr<Guarded<Postings>>& postings() const { return postings_; }
  const std::shared_ptr<Guarded<Terms>>& terms() const { return terms_; }
  const TermDocs& term_docs() const { return term_docs_; }
  const Offsets& offsets() const { return offsets_; }

 private:
  FullTextIndex(Analyzer analyzer, kvs::Key state_key, std::shared_ptr<const key::IndexKeyNames> names,
                FullTextState state, std::shared_ptr<Guarded<DocIds>> doc_ids,
                std::shared_ptr<Guarded<DocLengths>> doc_lengths, std::shared_ptr<Guarded<Postings>> postings,
                std::shared_ptr<Guarded<Terms>> terms)
      : analyzer_(std::move(analyzer)), state_key_(std::move(state_key)), names_(std::move(names)),
        state_(state), doc_ids_(std::move(doc_ids)), doc_lengths_(std::move(doc_lengths)),
        postings_(std::move(postings)), terms_(std::move(terms)), term_docs_(names_), offsets_(names_) {}

  // A document's distinct terms by text, in text order, with their frequencies and (with
  // highlights) occurrences; the texts view `texts`, which holds each of them once (a vector, whose
  // bytes stay where they are when it moves).
  struct CountedTerm {
    std::string_view text;
    std::uint64_t frequency = 0;
    OffsetRecords offsets;
  };
  struct Counted {
    std::vector<char> texts;
    std::uint64_t length = 0;
    std::vector<CountedTerm> terms;
  };
  // One distinct term of a document: its id, frequency and (with highlights) occurrences.
  struct ExtractedTerm {
    TermId id = 0;
    std::uint64_t frequency = 0;
    OffsetRecords offsets;
    std::string_view text;  // into the extraction's texts
  };
  struct Extraction {
    std::vector<char> texts;
    std::uint64_t length = 0;
    std::vector<ExtractedTerm> terms;
  };
  // finish or write_out: `going_on` writes the trees out for the index to go on.
  Result<void> write_changes(kvs::Transaction& tx, bool going_on);
  Result<Counted> count_terms(std::vector<sql::Value> content, bool with_offsets) const;
  // For each term of `extraction`, whether the record's stored posting already carries its
  // frequency, judged from `previous`, the record's values when the index took it; empty (set
  // every posting) when `previous` does not agree with the stored length and term list.
  static std::vector<bool> unchanged_postings(const Counted& previous, const Extraction& extraction,
                                              std::uint64_t stored_length, const DocIdBitmap& stored_terms);
  Result<Extraction> extract_terms(kvs::SharedTransaction& txn, const rt::Cancellation& cancel, Terms& terms,
                                   std::vector<sql::Value> content) const;

  Analyzer analyzer_;
  kvs::Key state_key_;
  std::shared_ptr<const key::IndexKeyNames> names_;
  std::optional<Bm25Params> bm25_;
  bool highlighting_ = false;
  FullTextState state_;
  bool state_changed_ = false;
  std::shared_ptr<Guarded<DocIds>> doc_ids_;
  std::shared_ptr<Guarded<DocLengths>> doc_lengths_;
  std::shared_ptr<Guarded<Postings>> postings_;
  std::shared_ptr<Guarded<Terms>> terms_;
  TermDocs term_docs_;
  Offsets offsets_;
};

}  // namespace tolvane::idx
