#include "engine/dbs/database_import.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/database_export.h"
#include "engine/dbs/datastore.h"
#include "engine/iam/types/argon2_password.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/lex/location.h"
#include "engine/syn/lex/space.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kImportLog = "tolvane::dbs::import";

// The next line of `text` from `at` (without its line feed or carriage return and line feed).
std::string_view next_line(std::string_view text, std::size_t& at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string_view line = text.substr(at, end - at);
  at = end < text.size() ? end + 1 : end;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Whether the first line of `text` is the export's promise to end with its mark: a dump of an
// earlier build carries none, and imports as any file.
bool promises_end_mark(std::string_view text) {
  std::size_t at = 0;
  return next_line(text, at) == kExportPromise;
}

// Whether a line of `text` is the end mark with nothing but space and comments after it.
bool ends_with_mark(std::string_view text) {
  for (std::size_t at = text.rfind(kExportEndMark); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(kExportEndMark, at - 1)) {
    if (at > 0 && text[at - 1] != '\n') continue;
    std::string_view rest = text.substr(at + kExportEndMark.size());
    if (rest.starts_with('\r')) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() != '\n') continue;
    return syn::optional_space(rest).empty();
  }
  return false;
}

// The line (from 1) on which byte `offset` of `text` stands.
std::size_t line_at(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset;) {
    const std::size_t len = syn::line_break_len(text, i);
    if (len == 0) {
      ++i;
      continue;
    }
    i += len;
    if (i <= offset) ++line;
  }
  return line;
}

// Where the first end mark that a statement follows stands, if one does. Only a mark read as a
// comment counts: from it only space and comments lead to the next statement, which a mark
// inside a quoted text (written with its line breaks as they are) never does.
std::optional<std::size_t> mark_before_a_statement(std::string_view text, const std::vector<std::size_t>& starts) {
  std::size_t next = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_start = at;
    if (next_line(text, at) != kExportEndMark) continue;
    while (next < starts.size() && starts[next] <= line_start) ++next;
    if (next == starts.size()) return std::nullopt;
    if (text.size() - syn::optional_space(text.substr(line_start)).size() == starts[next]) return line_start;
  }
  return std::nullopt;
}

// Whether the line at `line_start` is read as a comment, or as space and comments: from it only
// those lead to a statement or to the end of the file, which from a line of a quoted text (written
// with its line breaks as they are) they never do.
bool read_as_comment(std::string_view text, const std::vector<std::size_t>& starts, std::size_t line_start) {
  const std::size_t after = text.size() - syn::optional_space(text.substr(line_start)).size();
  return after == text.size() || std::ranges::binary_search(starts, after);
}

// The warning for a user the file defines with a password hash no sign-in will check (one of more
// work than a new hash, as an earlier build took, or no hash the check reads): it imports as it
// is, and that user cannot sign in until its password is defined again.
std::optional<std::string> unchecked_user_warning(const sql::Statement& statement) {
  const auto* define = std::get_if<sql::DefineStatement>(&statement);
  if (define == nullptr) return std::nullopt;
  const auto* user = std::get_if<sql::DefineUserStatement>(&static_cast<const sql::DefineStatementVariant&>(*define));
  if (user == nullptr) return std::nullopt;
  const std::optional<iam::Argon2Cost> cost = iam::argon2_check_cost(user->hash);
  if (cost && cost->within_new_hash()) return std::nullopt;
  return "The user " + sql::display(user->name) + " ON " + sql::display(user->base) +
         " holds a password hash that no sign-in will check (" +
         (cost ? "it asks for more work than a new hash" : "it is no hash the check reads") +
         "): it cannot sign in until its password is defined again";
}

EngineError failed_at(std::string_view text, std::size_t offset, const EngineError& error) {
  return EngineError(err::QueryNotExecutedDetail{"Line " + std::to_string(line_at(text, offset)) + ": " +
                                                 error.to_string()});
}

}  // namespace

std::string_view import_body(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

bool export_cut_short(std::string_view text) { return promises_end_mark(text) && !ends_with_mark(text); }

std::optional<std::string> export_mark_misplaced(std::string_view text) {
  if (!export_cut_short(text)) return std::nullopt;
  // A file that parses tells which mark lines are read as comments; a line of a quoted text that
  // reads as the mark is no mark. One that does not parse is judged by its lines alone.
  std::vector<std::size_t> starts;
  const bool parsed = [&] {
    const syn::StoredDepth deep;
    return syn::query_to_end_noting_starts(text, starts).has_value();
  }();
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_start = at;
    const std::string_view line = next_line(text, at);
    ++number;
    if (parsed && !read_as_comment(text, starts, line_start)) continue;
    if (line == kExportEndMark) {
      return "Line " + std::to_string(number) +
             ": statements follow the end mark of the export, so the file is not an export as written; nothing was "
             "imported";
    }
    const std::size_t kept = line.find_last_not_of(" \t");
    if (kept != std::string_view::npos && line.substr(0, kept + 1) == kExportEndMark) {
      return "Line " + std::to_string(number) +
             ": the end mark of the export has space after it on its line, so the file is not an export as written; "
             "nothing was imported";
    }
  }
  return std::nullopt;
}

Result<void> datastore_import(Datastore& ds, std::string_view text, const iam::Session& session, Variables vars,
                              std::vector<std::string>* warnings) {
  if (syn::optional_space(text).empty()) return {};  // blank, or comments only
  std::vector<std::size_t> starts;
  Result<sql::Query> parsed = [&] {
    const syn::StoredDepth deep;  // the records hold values as deep as the store keeps them
    return syn::query_to_end_noting_starts(text, starts);
  }();
  sql::Query query = TRY(std::move(parsed));
  std::vector<sql::Statement>& given = query.value.statements;
  // An export ends at its end mark: text that goes on past it is no export as written.
  if (std::optional<std::size_t> mark = mark_before_a_statement(text, starts)) {
    return fail(EngineError(err::QueryNotExecutedDetail{
        "Line " + std::to_string(line_at(text, *mark)) +
        ": statements follow the end mark of the export, so the file is not an export as written; nothing was imported"}));
  }

  std::vector<std::string> noted;
  for (const sql::Statement& statement : given) {
    if (auto warning = unchecked_user_warning(statement)) noted.push_back(std::move(*warning));
  }

  // The whole file in one block; `origin` maps each statement run to its place in the file.
  std::vector<sql::Statement> run;
  std::vector<std::size_t> origin;
  run.reserve(given.size() + 2);
  origin.reserve(given.size() + 2);
  run.emplace_back(sql::BeginStatement{});
  origin.push_back(0);
  std::optional<std::size_t> open_block;  // the BEGIN of a block not yet committed
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (std::holds_alternative<sql::BeginStatement>(given[i])) {
      if (!open_block) open_block = i;
      continue;
    }
    if (std::holds_alternative<sql::CommitStatement>(given[i])) {
      open_block.reset();
      continue;
    }
    if (std::holds_alternative<sql::CancelStatement>(given[i])) {
      return fail(failed_at(text, starts[i], EngineError(err::QueryCancelled{})));
    }
    run.push_back(std::move(given[i]));
    origin.push_back(i);
  }
  // A block still open at the end would be discarded whole by the statements' own run: the file was
  // cut inside it, and none of it is imported.
  if (open_block) {
    return fail(EngineError(err::QueryNotExecutedDetail{
        "Line " + std::to_string(line_at(text, starts[*open_block])) +
        ": the transaction begun here is never committed, so the file was cut short; nothing was imported"}));
  }
  run.emplace_back(sql::CommitStatement{});
  origin.push_back(given.size() - 1);

  ExecutorOutput out =
      TRY(ds.process_output(sql::Query{sql::Statements(std::move(run))}, session, std::optional<Variables>(std::move(vars))));
  if (out.first_failure) {
    return fail(failed_at(text, starts[origin[out.first_failure->statement]], out.first_failure->error));
  }
  // No statement failed of itself: a failure left is the commit's.
  for (Response& response : out.responses) {
    if (!response.result) return fail(std::move(response.result).error());
  }
  for (const std::string& warning : noted) log::warn(kImportLog, "{}", warning);
  if (warnings != nullptr) *warnings = std::move(noted);
  return {};
}

}  // namespace tolvane::dbs
