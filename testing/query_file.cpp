/*
 * Splits a query file into cases, runs them and compares what comes back with the expected lines.
 * parse_query_file keeps both halves of a case as plain text, so an expected line that is not
 * valid JSON is not noticed there but in answer_matches, as a mismatch. run_query_cases passes
 * every case to one QueryStore, so a case sees the data that earlier cases wrote, and answer_text
 * words the given side of each report.
 */
#include "testing/query_file.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "engine/kvs/rocksdb/db.h"
#include "engine/sql/json/value_json.h"
#include "testing/query_store.h"

namespace tolvane::test {
namespace {

constexpr std::string_view kQuery = "query";
constexpr std::string_view kAnswers = "----";
constexpr std::string_view kError = "error: ";

// Dropping '\r' as well lets a file with Windows line ends parse like any other. Leading spaces
// stay, so an indented "query" or "#" between cases is a layout error.
std::string_view trim_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool blank(std::string_view line) { return trim_end(line).empty(); }

}  // namespace

std::expected<std::vector<QueryCase>, std::string> parse_query_file(std::string_view text) {
  std::vector<std::string_view> lines;
  // The <= pushes a last line even when it is empty: "a\n" gives "a" and "". After the last line
  // `at` is size + 1, which ends the loop.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<QueryCase> cases;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = trim_end(lines[i]);
    if (line.empty() || line.front() == '#') {
      ++i;
      continue;
    }
    if (line != kQuery) return std::unexpected(fmt::format("line {}: expected \"query\", found \"{}\"", i + 1, line));
    QueryCase c;
    c.line = i + 1;
    ++i;
    // Query lines are kept untrimmed, blank and "#" lines included, since only "----" ends this
    // part. Where it is left out, the loop takes in the following cases up to the next "----" or
    // the end of the text.
    while (i < lines.size() && trim_end(lines[i]) != kAnswers) {
      c.query.append(lines[i]);
      c.query.push_back('\n');
      ++i;
    }
    if (i == lines.size()) return std::unexpected(fmt::format("line {}: the case has no \"----\" line", c.line));
    ++i;
    while (i < lines.size() && !blank(lines[i])) c.expected.emplace_back(trim_end(lines[i++]));
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string answer_text(const Result<sql::Value>& answer) {
  if (!answer) return std::string(kError) + answer.error().to_string();
  auto json = sql::value_into_json(*answer, true);
  if (!json) return "<no JSON form: " + json.error().to_string() + ">";
  // A text that is not UTF-8 is shown with replacement characters rather than stopping the run.
  return json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool answer_matches(std::string_view expected, const Result<sql::Value>& answer) {
  if (expected.starts_with(kError)) {
    if (answer) return false;
    // An error of several lines (a parse error and its snippet) is matched by its first line.
    const std::string text = answer.error().to_string();
    const std::string_view whole = text;
    const std::string_view want = expected.substr(kError.size());
    return whole == want || whole.substr(0, whole.find('\n')) == want;
  }
  if (!answer) return false;
  // The false argument makes parse return a discarded value instead of throwing.
  const nlohmann::json want = nlohmann::json::parse(expected, nullptr, false);
  if (want.is_discarded()) return false;
  auto got = sql::value_into_json(*answer, true);
  // Compared as unordered JSON: the members of an object in any order.
  return got && nlohmann::json::parse(got->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) == want;
}

std::vector<std::string> run_query_cases(const std::vector<QueryCase>& cases, const std::string& store_dir) {
  std::vector<std::string> reports;
  auto db = kvs::rocksdb::Db::open(store_dir);
  if (!db) return {"the store does not open: " + db.error().to_string()};
  QueryStore store(std::move(*db));
  for (const QueryCase& c : cases) {
    std::vector<Result<sql::Value>> answers = store.run(c.query);
    // Answers and expected lines pair up by position, so with unequal counts the case gets one
    // report listing all its answers. Query text that does not parse gives a single answer, so
    // such a case needs exactly one expected line.
    if (answers.size() != c.expected.size()) {
      std::string got;
      for (const auto& a : answers) got += "\n    " + answer_text(a);
      reports.push_back(fmt::format("line {}: {} answers expected, {} given:{}", c.line, c.expected.size(),
                                    answers.size(), got));
      continue;
    }
    for (std::size_t k = 0; k < answers.size(); ++k) {
      if (answer_matches(c.expected[k], answers[k])) continue;
      reports.push_back(fmt::format("line {}, answer {}:\n  expected {}\n  given    {}", c.line, k + 1,
                                    c.expected[k], answer_text(answers[k])));
    }
  }
  return reports;
}

}  // namespace tolvane::test
