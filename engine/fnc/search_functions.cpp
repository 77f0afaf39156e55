/*
 * Decodes the arguments of the full-text built-ins and hands the work to an analyzer or to the
 * text search of a query executor. search_analyze needs no current record: it loads a definition
 * from the catalogue and runs it on the text. The other three share one path: decode, insist on a
 * namespace and database, find the executor for the current record's table, then use the readable_
 * calls for a condition that judged_ref knows and the index calls for the rest.
 */
#include "engine/fnc/search_functions.h"

#include <memory>
#include <optional>
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/current_doc.h"
#include "engine/fnc/decode_args.h"
#include "engine/idx/ft/analyzer/analyzer.h"
#include "engine/idx/ft/search_output.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/idx/planner/statement_planner.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definition_kinds.h"

namespace tolvane::fnc {
namespace {

// The executor that serves the current record's table, with the record; none outside one.
struct SearchContext {
  // The executor is held by shared ownership, while doc is borrowed from the frame, so a
  // SearchContext must not outlive that document.
  std::shared_ptr<idx::QueryExecutor> executor;
  const eval::CurrentDoc* doc = nullptr;
};

// Gives nothing when there is no current document, the document has no record id, or the planner
// has no executor for its table; the callers answer NONE then, not an error. A result guarantees
// that doc and doc->rid are set, which is why they dereference rid without a test.
std::optional<SearchContext> search_context(const dbs::Frame& frame) {
  const eval::CurrentDoc* doc = frame.doc();
  if (doc == nullptr || !doc->rid) return std::nullopt;
  const idx::StatementPlanner* planner = frame.ctx().query_planner();
  if (planner == nullptr || !planner->has_executors()) return std::nullopt;
  std::shared_ptr<idx::QueryExecutor> executor = planner->executor(doc->rid->tb);
  if (!executor) return std::nullopt;
  return SearchContext{std::move(executor), doc};
}

// Called for its errors alone: TRY returns early when either name is missing, and the names
// themselves are dropped.
Result<void> search_needs_database(const dbs::Frame& frame) {
  TRY(frame.opt().ns());
  TRY(frame.opt().db());
  return {};
}

// The document id the record came with, when the iterator that produced it reads the index of
// the condition `match_ref`: an id of another index would name another document.
std::optional<std::uint64_t> search_carried_doc_id(const SearchContext& at, const sql::Value& match_ref) {
  if (!at.doc->doc_id || !at.doc->ir) return std::nullopt;
  const auto entry = at.executor->text_search().text_match_entry(match_ref);
  const auto& specs = at.executor->iterator_specs();
  // ir is a position in iterator_specs, so its bound is checked before it is used as an index.
  if (!entry || *at.doc->ir >= specs.size()) return std::nullopt;
  const auto* single = std::get_if<idx::IteratorSpec::Single>(&specs[*at.doc->ir]);
  if (single == nullptr || single->access->index_ref != entry->access->index_ref) return std::nullopt;
  return at.doc->doc_id;
}

}  // namespace

Result<sql::Value> search_analyze(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args) {
  auto [az, text] = TRY(decode_args<arg::Any, arg::Any>(name, std::move(args)));
  // These come before the type test below, so a missing namespace or database is an error even
  // when the arguments are not strings.
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  auto* az_name = std::get_if<sql::Strand>(&az.variant());
  auto* input = std::get_if<sql::Strand>(&text.variant());
  if (az_name == nullptr || input == nullptr) return sql::Value(sql::Value::None{});
  // Declared outside the block so that the guard g ends with the block: the transaction lock
  // covers the catalogue read and not the analysis.
  std::optional<idx::Analyzer> analyzer;
  {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    auto definition = TRY(kvs::catalogue::get<kvs::def::Analyzer>(*g, ns, db, az_name->value));
    analyzer = TRY(idx::analyzer_from_definition(std::move(definition)));
  }
  return idx::analyze_output(TRY(analyzer->analyze(std::move(input->value))));
}

Result<sql::Value> search_score(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args) {
  auto [match_ref] = TRY(decode_args<arg::Any>(name, std::move(args)));
  TRY(search_needs_database(frame));
  const std::optional<SearchContext> at = search_context(frame);
  if (!at) return sql::Value(sql::Value::None{});
  // A condition judged on what the session reads is scored on it too (full_text_searches.h).
  if (at->executor->text_search().judged_ref(match_ref)) {
    return at->executor->text_search().readable_score(frame, match_ref);
  }
  return at->executor->text_search().score(frame.txn(), frame.ctx().cancellation(), match_ref, *at->doc->rid,
                                           search_carried_doc_id(*at, match_ref));
}

Result<sql::Value> search_highlight(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args) {
  auto [prefix, suffix, match_ref] = TRY(decode_args<arg::Any, arg::Any, arg::Any>(name, std::move(args)));
  TRY(search_needs_database(frame));
  const std::optional<SearchContext> at = search_context(frame);
  if (!at) return sql::Value(sql::Value::None{});
  if (at->executor->text_search().judged_ref(match_ref)) {
    return at->executor->text_search().readable_highlight(frame, match_ref, std::move(prefix), std::move(suffix));
  }
  // Besides the record id this passes the current document's value, which score and offsets do
  // not.
  return at->executor->text_search().highlight(frame.txn(), frame.ctx().cancellation(), match_ref, *at->doc->rid,
                                               std::move(prefix), std::move(suffix), at->doc->value());
}

Result<sql::Value> search_offsets(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args) {
  auto [match_ref] = TRY(decode_args<arg::Any>(name, std::move(args)));
  TRY(search_needs_database(frame));
  const std::optional<SearchContext> at = search_context(frame);
  if (!at) return sql::Value(sql::Value::None{});
  if (at->executor->text_search().judged_ref(match_ref)) {
    return at->executor->text_search().readable_offsets(frame, match_ref);
  }
  return at->executor->text_search().offsets(frame.txn(), frame.ctx().cancellation(), match_ref, *at->doc->rid);
}

}  // namespace tolvane::fnc
