#include "engine/idx/ft/full_text_index.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/ft/highlight_state.h"
#include "engine/idx/ft/search_output.h"
#include "engine/key/field_table.h"
#include "engine/key/index.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definition_kinds.h"
#include "engine/sql/stored/record_bytes.h"

namespace tolvane::idx {

namespace {

template <class T>
std::shared_ptr<Guarded<T>> full_text_guarded(T value) {
  return std::make_shared<Guarded<T>>(std::move(value));
}

// Counters below zero only come from a state that is already inconsistent: they stop at zero.
void full_text_lower(std::uint64_t& counter, std::uint64_t by) { counter = counter > by ? counter - by : 0; }
void full_text_lower(sql::stored::u128& counter, std::uint64_t by) { counter = counter > by ? counter - by : 0; }

// A query token's identity: its own text (or none for a range of the text) and its four positions.
using QueryTokenKey = std::tuple<std::optional<std::string>, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// The tokens of a search text, each kept once: tokens equal in text and position collapse.
std::vector<const Token*> full_text_distinct_tokens(const Tokens& tokens) {
  std::set<QueryTokenKey> seen;
  std::vector<const Token*> distinct;
  distinct.reserve(tokens.list.size());
  for (const Token& token : tokens.list) {
    if (seen.emplace(token.own, token.char_start, token.char_end, token.byte_start, token.byte_end).second) {
      distinct.push_back(&token);
    }
  }
  return distinct;
}

// The stored occurrences of each known query term in `doc`, filed by text number.
Result<void> full_text_gather_offsets(kvs::Transaction& tx, const Offsets& offsets, DocId doc,
                                      const QueryTerms& terms, HighlightState& into) {
  for (const std::optional<TermId>& term : terms) {
    if (!term) continue;
    auto stored = TRY(offsets.get_offsets(tx, doc, *term));
    if (!stored) continue;
    std::vector<TermOffset> list;
    list.reserve(stored->list.size());
    for (const Offset& o : stored->list) list.push_back(TermOffset{o.index, o.start, o.end});
    highlight_add_offsets(into, std::move(list));
  }
  return {};
}

}  // namespace

Result<FullTextIndex> FullTextIndex::open(IndexStoreRegistry& stores, kvs::SharedTransaction& txn,
                                          const rt::Cancellation& cancel,
                                          std::shared_ptr<const key::IndexKeyNames> names,
                                          const sql::SearchParams& params, TreeStoreMode mode) {
  auto g = TRY(txn.lock(cancel));
  kvs::Transaction& tx = *g;
  auto definition = TRY(kvs::catalogue::get<kvs::def::Analyzer>(tx, names->ns, names->db, params.az.value));
  kvs::Key state_key = TRY(key::index_full_text_state_key(*names));
  auto stored = TRY(tx.get(state_key));
  const FullTextState state = stored ? TRY(FullTextState::decode(*stored)) : FullTextState{};
  auto doc_ids = TRY(DocIds::open(stores, tx, names, params.doc_ids_order, params.doc_ids_cache, mode));
  auto doc_lengths =
      TRY(DocLengths::open(stores, tx, names, params.doc_lengths_order, params.doc_lengths_cache, mode));
  auto postings = TRY(Postings::open(stores, tx, names, params.postings_order, params.postings_cache, mode));
  auto terms = TRY(Terms::open(stores, tx, names, params.terms_order, params.terms_cache, mode));
  g.unlock();
  Analyzer analyzer = TRY(analyzer_from_definition(std::move(definition)));
  FullTextIndex index(std::move(analyzer), std::move(state_key), std::move(names), state,
                      full_text_guarded(std::move(doc_ids)), full_text_guarded(std::move(doc_lengths)),
                      full_text_guarded(std::move(postings)), full_text_guarded(std::move(terms)));
  if (const auto* bm = std::get_if<sql::Scoring::Bm>(&params.sc)) index.bm25_ = Bm25Params{bm->k1, bm->b};
  index.highlighting_ = params.hl;
  return index;
}

Result<FullTextIndex::Counted> FullTextIndex::count_terms(std::vector<sql::Value> content, bool with_offsets) const {
  Counted out;
  std::vector<Tokens> texts;
  for (sql::Value& value : content) TRY(analyzer_.collect_value_tokens(std::move(value), texts));
  // Every token's term, a view into `texts` (which no longer grows), with its occurrence; sorted
  // by term, each term's occurrences stay in text order. One list for the document, not a node a term.
  struct Occurrence {
    std::string_view term;
    Offset offset;
    std::size_t order = 0;  // the token's place in the document
  };
  std::vector<Occurrence> occurrences;
  std::size_t count = 0;
  for (const Tokens& tokens : texts) count += tokens.list.size();
  occurrences.reserve(count);
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const Tokens& tokens = texts[index];
    for (const Token& token : tokens.list) {
      const std::string_view term = TRY(token_text(token, tokens.text));
      occurrences.push_back(Occurrence{
          term, Offset{static_cast<std::uint32_t>(index), token.char_start, token.char_end}, occurrences.size()});
    }
  }
  std::sort(occurrences.begin(), occurrences.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.term != b.term ? a.term < b.term : a.order < b.order;
  });
  out.length = occurrences.size();
  // Each distinct term's text is copied once into the document's own buffer, so the tokens (a text
  // of its own for every token a filter made, a term's as often as it stands) go on return.
  std::size_t distinct = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    if (i > 0 && occurrences[i].term == occurrences[i - 1].term) continue;
    ++distinct;
    bytes += occurrences[i].term.size();
  }
  out.texts.resize(bytes);
  out.terms.reserve(distinct);
  std::size_t at = 0;
  for (std::size_t i = 0; i < occurrences.size();) {
    std::size_t end = i + 1;
    while (end < occurrences.size() && occurrences[end].term == occurrences[i].term) ++end;
    const std::string_view term = occurrences[i].term;
    std::copy(term.begin(), term.end(), out.texts.begin() + static_cast<std::ptrdiff_t>(at));
    CountedTerm& seen =
        out.terms.emplace_back(CountedTerm{std::string_view(out.texts.data() + at, term.size()), end - i, {}});
    at += term.size();
    if (with_offsets) {
      seen.offsets.list.reserve(end - i);
      for (std::size_t k = i; k < end; ++k) seen.offsets.list.push_back(occurrences[k].offset);
    }
    i = end;
  }
  return out;
}

Result<FullTextIndex::Extraction> FullTextIndex::extract_terms(kvs::SharedTransaction& txn,
                                                               const rt::Cancellation& cancel, Terms& terms,
                                                               std::vector<sql::Value> content) const {
  Counted counted = TRY(count_terms(std::move(content), highlighting_));
  Extraction out;
  out.length = counted.length;
  out.terms.reserve(counted.terms.size());
  auto g = TRY(txn.lock(cancel));
  for (CountedTerm& seen : counted.terms) {
    const TermId id = TRY(terms.resolve_term_id(*g, seen.text));
    out.terms.push_back(ExtractedTerm{id, seen.frequency, std::move(seen.offsets), seen.text});
  }
  out.texts = std::move(counted.texts);
  return out;
}

std::vector<bool> FullTextIndex::unchanged_postings(const Counted& previous, const Extraction& extraction,
                                                   std::uint64_t stored_length, const DocIdBitmap& stored_terms) {
  // The previous values stand for what is stored only if they give its length and number of terms,
  // and the terms they share with the new ones are those the stored list shares with them: values
  // analysed otherwise than when they were indexed (another analyzer since) take the road that
  // sets every posting.
  if (previous.length != stored_length || previous.terms.size() != stored_terms.len()) return {};
  std::vector<bool> unchanged(extraction.terms.size(), false);
  std::size_t at = 0;  // both lists go by text
  for (std::size_t i = 0; i < extraction.terms.size(); ++i) {
    const ExtractedTerm& term = extraction.terms[i];
    while (at < previous.terms.size() && previous.terms[at].text < term.text) ++at;
    const bool held_before = at < previous.terms.size() && previous.terms[at].text == term.text;
    if (held_before != stored_terms.contains(term.id)) return {};
    unchanged[i] = held_before && previous.terms[at].frequency == term.frequency;
  }
  return unchanged;
}

Result<void> FullTextIndex::index_document(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                           const sql::Thing& rid, std::vector<sql::Value> content,
                                           std::optional<std::vector<sql::Value>> previous) {
  const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
  // Set before the first change: whatever this document's step leaves changed is written with the state.
  state_changed_ = true;
  Resolved resolved;
  {
    auto g = TRY(txn.lock(cancel));
    auto ids = doc_ids_->lock.write();
    resolved = TRY(doc_ids_->value.resolve_doc_id(*g, doc_key));
  }
  const DocId doc = resolved.id;
  auto terms_guard = terms_->lock.write();
  Terms& terms = terms_->value;
  Extraction extraction = TRY(extract_terms(txn, cancel, terms, std::move(content)));
  // What the record held before, analysed as the new values are, outside the transaction's lock.
  std::optional<Counted> before;
  if (previous && !resolved.is_new) before = TRY(count_terms(std::move(*previous), false));
  auto g = TRY(txn.lock(cancel));
  kvs::Transaction& tx = *g;
  auto lengths_guard = doc_lengths_->lock.write();
  DocLengths& lengths = doc_lengths_->value;
  std::optional<std::uint64_t> old_length;
  if (!resolved.is_new) {
    old_length = TRY(lengths.get_doc_length_mut(tx, doc));
    if (old_length) full_text_lower(state_.total_doc_length, *old_length);
  }
  TRY(lengths.set_doc_length(tx, doc, extraction.length));
  const kvs::Key term_list_key = TRY(key::index_term_list_key(*names_, doc));
  // A record new to the index has no term list: an id handed out again lost its list when it was
  // freed, so only a record indexed before is read for the terms it leaves.
  std::optional<DocIdBitmap> old_terms;
  if (!resolved.is_new) {
    if (auto stored = TRY(tx.get(term_list_key))) old_terms = TRY(DocIdBitmap::from_stored(*stored));
  }
  const std::vector<bool> unchanged = before && old_terms && old_length
                                          ? unchanged_postings(*before, extraction, *old_length, *old_terms)
                                          : std::vector<bool>();
  before.reset();
  auto postings_guard = postings_->lock.write();
  Postings& postings = postings_->value;
  DocIdBitmap new_terms;
  bool terms_changed = !old_terms;
  for (std::size_t i = 0; i < extraction.terms.size(); ++i) {
    const ExtractedTerm& term = extraction.terms[i];
    // A term the document held before has the document in its set already.
    const bool kept = old_terms && old_terms->remove(term.id);
    if (unchanged.empty() || !unchanged[i]) TRY(postings.update_posting(tx, term.id, doc, term.frequency));
    if (!kept) {
      TRY(term_docs_.set_doc(tx, term.id, doc));
      terms_changed = true;
    }
    new_terms.insert(term.id);
  }
  const std::vector<TermId> gone = old_terms ? old_terms->ids() : std::vector<TermId>{};
  terms_changed = terms_changed || !gone.empty();
  for (const TermId term : gone) {
    TRY(postings.remove_posting(tx, term, doc));
    if (TRY(term_docs_.remove_doc(tx, term, doc)) == 0) TRY(terms.remove_term_id(tx, term));
  }
  if (highlighting_) {
    for (const ExtractedTerm& term : extraction.terms) TRY(offsets_.set_offsets(doc, term.id, term.offsets));
    for (const TermId term : gone) TRY(offsets_.remove_offsets(doc, term));
  }
  // The same terms as before leave the stored list as it is.
  if (terms_changed) TRY(tx.set(term_list_key, new_terms.to_stored()));
  state_.total_doc_length += extraction.length;
  if (resolved.is_new) ++state_.doc_count;
  state_changed_ = true;
  return {};
}

Result<void> FullTextIndex::remove_document(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                            const sql::Thing& rid) {
  const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
  auto g = TRY(txn.lock(cancel));
  kvs::Transaction& tx = *g;
  auto ids_guard = doc_ids_->lock.write();
  // Set before the first change, as for indexing: looking for a record the index never held may
  // still rebalance the document-id tree on the way down.
  state_changed_ = true;
  const auto removed = TRY(doc_ids_->value.remove_doc(tx, doc_key));
  if (!removed) return {};
  const DocId doc = *removed;
  full_text_lower(state_.doc_count, 1);
  {
    auto lengths_guard = doc_lengths_->lock.write();
    if (auto length = TRY(doc_lengths_->value.remove_doc_length(tx, doc))) {
      full_text_lower(state_.total_doc_length, *length);
    }
  }
  const kvs::Key term_list_key = TRY(key::index_term_list_key(*names_, doc));
  auto stored = TRY(tx.get(term_list_key));
  if (!stored) return {};
  const DocIdBitmap doc_terms = TRY(DocIdBitmap::from_stored(*stored));
  const std::vector<TermId> ids = doc_terms.ids();
  auto postings_guard = postings_->lock.write();
  auto terms_guard = terms_->lock.write();
  for (const TermId term : ids) {
    TRY(postings_->value.remove_posting(tx, term, doc));
    if (TRY(term_docs_.remove_doc(tx, term, doc)) == 0) TRY(terms_->value.remove_term_id(tx, term));
  }
  if (highlighting_) {
    for (const TermId term : ids) TRY(offsets_.remove_offsets(doc, term));
  }
  // The id is free for another record: its term list must not outlive it.
  TRY(tx.del(term_list_key));
  return {};
}

Result<void> FullTextIndex::finish(kvs::SharedTransaction& txn, const rt::Cancellation& cancel) {
  auto g = TRY(txn.lock(cancel));
  return finish(*g);
}

namespace {

// Under a full-text index's head only the index itself writes these kinds of key (a vector index
// keeps its document ids under its own head), and every write of one comes with a write of the
// index state: so the state's conflict check answers for all of them.
Result<void> full_text_guard_writes(kvs::Transaction& tx, const key::IndexKeyNames& names, kvs::KeyRef state_key) {
  const kvs::Key head = TRY((key::with_names<key::IndexRoot>(names.ns, names.db, names.tb, names.ix).encode()));
  for (const char kind : std::string_view("cdikloptu")) {
    kvs::Key root = head;
    root.push_back('!');
    root.push_back('b');
    root.push_back(static_cast<std::uint8_t>(kind));
    TRY(tx.guard_writes_under(root, state_key));
  }
  return {};
}

}  // namespace

Result<void> FullTextIndex::finish(kvs::Transaction& tx) { return write_changes(tx, false); }

Result<void> FullTextIndex::write_out(kvs::Transaction& tx) { return write_changes(tx, true); }

void FullTextIndex::set_keep_cap(std::size_t bytes) {
  // The postings leaves are what a statement's documents change all over, and the document ids
  // are looked up in no order (a record id's stored bytes do not sort as the records do); the
  // lengths, under ids handed out in turn, are walked mostly in order. The terms tree's nodes tell
  // no size and are not kept.
  {
    auto guard = postings_->lock.write();
    postings_->value.set_keep_cap(bytes / 2);
  }
  {
    auto guard = doc_ids_->lock.write();
    doc_ids_->value.set_keep_cap(bytes / 8 * 3);
  }
  auto guard = doc_lengths_->lock.write();
  doc_lengths_->value.set_keep_cap(bytes / 8);
}

std::size_t FullTextIndex::kept_bytes() const {
  std::size_t total = 0;
  {
    auto guard = postings_->lock.read();
    total += postings_->value.kept_bytes();
  }
  {
    auto guard = doc_ids_->lock.read();
    total += doc_ids_->value.kept_bytes();
  }
  auto guard = doc_lengths_->lock.read();
  return total + doc_lengths_->value.kept_bytes();
}

void FullTextIndex::set_term_ids_cap(std::size_t bytes) {
  auto guard = terms_->lock.write();
  terms_->value.set_resolved_cap(bytes);
}

std::size_t FullTextIndex::carried_bytes() const {
  std::size_t total = term_docs_.kept_bytes();
  {
    auto guard = terms_->lock.read();
    total += terms_->value.resolved_bytes();
  }
  auto guard = postings_->lock.read();
  return total + postings_->value.pending_bytes();
}

Result<void> FullTextIndex::write_changes(kvs::Transaction& tx, bool going_on) {
  if (state_changed_) TRY(full_text_guard_writes(tx, *names_, state_key_));
  {
    auto guard = doc_ids_->lock.write();
    TRY(going_on ? doc_ids_->value.write_out(tx) : doc_ids_->value.finish(tx));
  }
  {
    auto guard = doc_lengths_->lock.write();
    TRY(going_on ? doc_lengths_->value.write_out(tx) : doc_lengths_->value.finish(tx));
  }
  {
    auto guard = postings_->lock.write();
    TRY(going_on ? postings_->value.write_out(tx) : postings_->value.finish(tx));
  }
  {
    auto guard = terms_->lock.write();
    TRY(going_on ? terms_->value.write_out(tx) : terms_->value.finish(tx));
  }
  TRY(going_on ? term_docs_.write_out(tx) : term_docs_.finish(tx));
  TRY(offsets_.finish(tx));
  if (state_changed_) {
    TRY(tx.set(state_key_, state_.encode()));
    state_changed_ = false;
  }
  return {};
}

Result<FullTextStatistics> FullTextIndex::statistics(kvs::SharedTransaction& txn,
                                                     const rt::Cancellation& cancel) const {
  auto g = TRY(txn.lock(cancel));
  kvs::Transaction& tx = *g;
  FullTextStatistics out;
  auto ids_guard = doc_ids_->lock.read();
  out.doc_ids = TRY(doc_ids_->value.statistics(tx));
  auto terms_guard = terms_->lock.read();
  out.terms = TRY(terms_->value.statistics(tx));
  auto lengths_guard = doc_lengths_->lock.read();
  out.doc_lengths = TRY(doc_lengths_->value.statistics(tx));
  auto postings_guard = postings_->lock.read();
  out.postings = TRY(postings_->value.statistics(tx));
  return out;
}

Result<QueryTerms> FullTextIndex::extract_query_terms(kvs::SharedTransaction& txn, const rt::Cancellation& cancel,
                                                     std::string text) const {
  auto terms_guard = terms_->lock.read();
  const Tokens tokens = TRY(analyzer_.analyze(std::move(text)));
  const std::vector<const Token*> distinct = full_text_distinct_tokens(tokens);
  QueryTerms out;
  out.reserve(distinct.size());
  auto g = TRY(txn.lock(cancel));
  for (const Token* token : distinct) {
    const std::string_view term = TRY(token_text(*token, tokens.text));
    out.push_back(TRY(terms_->value.get_term_id(*g, term)));
  }
  return out;
}

Result<std::vector<std::string>> FullTextIndex::query_term_texts(std::string text) const {
  const Tokens tokens = TRY(analyzer_.analyze(std::move(text)));
  std::vector<std::string> out;
  for (const Token* token : full_text_distinct_tokens(tokens)) out.emplace_back(TRY(token_text(*token, tokens.text)));
  return out;
}

Result<TermsDocs> FullTextIndex::get_terms_docs(kvs::Transaction& tx, const QueryTerms& terms) const {
  TermsDocs out;
  out.reserve(terms.size());
  for (const std::optional<TermId>& term : terms) {
    if (!term) {
      out.emplace_back(std::nullopt);
      continue;
    }
    std::optional<DocIdBitmap> docs = TRY(term_docs_.get_docs(tx, *term));
    out.emplace_back(std::pair{*term, docs ? std::move(*docs) : DocIdBitmap{}});
  }
  return out;
}

Result<std::optional<DocId>> FullTextIndex::get_doc_id(kvs::Transaction& tx, const sql::Thing& rid) const {
  const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
  auto ids_guard = doc_ids_->lock.read();
  return doc_ids_->value.get_doc_id(tx, doc_key);
}

Result<sql::Value> FullTextIndex::highlight(kvs::Transaction& tx, const sql::Thing& rid, const QueryTerms& terms,
                                            sql::Value prefix, sql::Value suffix, const sql::Idiom& path,
                                            const sql::Value& document) const {
  const std::optional<DocId> doc = TRY(get_doc_id(tx, rid));
  if (!doc) return sql::Value(sql::Value::None{});
  HighlightState state = highlight_state_new(std::move(prefix), std::move(suffix), path, document);
  TRY(full_text_gather_offsets(tx, offsets_, *doc, terms, state));
  return highlight_output(std::move(state));
}

Result<sql::Value> FullTextIndex::extract_offsets(kvs::Transaction& tx, const sql::Thing& rid,
                                                  const QueryTerms& terms) const {
  const std::optional<DocId> doc = TRY(get_doc_id(tx, rid));
  if (!doc) return sql::Value(sql::Value::None{});
  HighlightState state = highlight_state_new(sql::Value(), sql::Value(), sql::Idiom{}, sql::Value());
  TRY(full_text_gather_offsets(tx, offsets_, *doc, terms, state));
  return offsets_output(state);
}

}  // namespace tolvane::idx
