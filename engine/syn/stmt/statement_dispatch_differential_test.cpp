// Temporary: the keyword dispatch of a query's statements against the two ordered statement groups
// it replaces, on the inputs of a corpus file (TOLVANE_DISPATCH_CORPUS: u32 little-endian length,
// bytes) and seeded random mutations of them (TOLVANE_DISPATCH_MUTATIONS, default 300000).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/render.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/frame/to_end.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace {

// Gives an expression the result type of a statement, so that it can stand beside the groups in
// one alt.
Outcome<sql::Statement> bare_expression_statement(Input in) {
  auto [rest, value] = PARSE(binary_expression(in));
  return success(rest, sql::Statement(std::move(value)));
}

Outcome<sql::Statement> grouped_statement(Input in) {
  // Order matters: the expression comes last, so text that a statement group accepts never reaches
  // it. White space on both sides is consumed here.
  auto [rest, stmt] = PARSE(alt(optional_space(in), statement_group_a, statement_group_b, bare_expression_statement));
  return success(optional_space(rest), std::move(stmt));
}

Result<sql::Query> grouped_query(std::string_view text) {
  // Only the element rule is chosen here: statement_list and the to-the-end check are the shared
  // ones, so a difference in query_difference comes from how single statements are read.
  return parse_to_end<sql::Query>(text, Leftover::SemicolonHint, [](Input in) -> Outcome<sql::Query> {
    auto [rest, list] = PARSE(statement_list(in, grouped_statement));
    return success(rest, sql::Query{sql::Statements(std::move(list))});
  });
}

// LIVE draws fresh ids, DEFINE SCOPE and DEFINE USER fresh codes (and salts) on every parse.
void normalise(sql::Statement& s) {
  // Changes the statement in place and leaves other kinds as they are. Both sides must pass
  // through here before they are compared, or two parses of one text would differ by their random
  // parts.
  if (auto* live = std::get_if<sql::LiveStatement>(&s)) {
    live->id = sql::Uuid{};
    live->node = sql::Uuid{};
  }
  if (auto* define = std::get_if<sql::DefineStatement>(&s)) {
    if (auto* scope = std::get_if<sql::DefineScopeStatement>(define)) scope->code.clear();
    if (auto* user = std::get_if<sql::DefineUserStatement>(define)) {
      user->code.clear();
      user->hash.clear();  // salted
    }
  }
}

// Values holding NaN are unequal to themselves; those are compared by their text alone.
bool same_value(const sql::Statement& a, const sql::Statement& b) { return a == b || !(a == a); }

std::string shown(const sql::Statement& s) {
  auto t = sql::to_text(s);
  // Two statements without text compare as equal here, which leaves the decision to the value
  // comparison after it.
  return t.has_value() ? *t : "<no text>";
}

// Empty when both outcomes are the same.
std::string statement_difference(std::string_view text) {
  std::optional<Outcome<sql::Statement>> a, b;
  {
    // Each parse has its own session in its own block, so the first session has ended before the
    // second begins.
    ParseSession session(text);
    a = grouped_statement(text);
  }
  {
    ParseSession session(text);
    b = parse_statement(text);
  }
  // The checks run from coarse to fine and the first mismatch is returned, so the message names
  // the broadest difference. Past this line both sides have succeeded or both have failed.
  if (a->has_value() != b->has_value()) return "success on one side only";
  if (a->has_value()) {
    normalise((*a)->value);
    normalise((*b)->value);
    // Both rests are tails of the same text, so equal lengths mean that both parsers stopped at
    // the same place.
    if ((*a)->rest.size() != (*b)->rest.size()) return "rest";
    if ((*a)->value.index() != (*b)->value.index()) return "kind";
    if (shown((*a)->value) != shown((*b)->value)) return "text: " + shown((*a)->value) + " | " + shown((*b)->value);
    if (!same_value((*a)->value, (*b)->value)) return "value";
    return "";
  }
  const Fault& x = a->error();
  const Fault& y = b->error();
  // Severity comes first: it decides whether a caller may try something else, which the error's
  // text alone would not show.
  if (x.severity != y.severity) return "severity";
  if (x.error.debug() != y.error.debug()) return "error: " + x.error.debug() + " | " + y.error.debug();
  if (parse_error_render(x.error, text).to_string() != parse_error_render(y.error, text).to_string()) return "render";
  return "";
}

std::string query_difference(std::string_view text) {
  auto a = grouped_query(text);
  auto b = query_to_end(text);
  if (a.has_value() != b.has_value()) return "query: success on one side only";
  if (!a.has_value()) {
    // For failed queries the final messages are compared; two equal messages count as the same
    // outcome.
    if (a.error().to_string() != b.error().to_string()) {
      return "query error: " + a.error().to_string() + " | " + b.error().to_string();
    }
    return "";
  }
  auto& x = a->value.statements;
  auto& y = b->value.statements;
  // Equal counts are needed before the loop, which indexes both lists with the same i.
  if (x.size() != y.size()) return "query: statement count";
  for (std::size_t i = 0; i < x.size(); ++i) {
    normalise(x[i]);
    normalise(y[i]);
    if (shown(x[i]) != shown(y[i])) return "query text";
    if (!same_value(x[i], y[i])) return "query value";
  }
  return "";
}

std::vector<std::string> read_corpus(const char* path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives an empty string and so an empty corpus, which the test
  // rejects.
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t i = 0;
  // Fewer than four bytes at the end hold no length and are ignored.
  while (i + 4 <= all.size()) {
    std::uint32_t n = 0;
    // Goes from the highest byte down, as the length is little-endian: bytes 05 01 00 00 give
    // 0x105, that is 261.
    for (int k = 3; k >= 0; --k) n = (n << 8) | static_cast<unsigned char>(all[i + k]);
    // substr stops at the end of the data, so a last record that is cut short is kept with the
    // bytes it has.
    out.push_back(all.substr(i + 4, n));
    i += 4 + n;
  }
  return out;
}

constexpr const char* kWords[] = {
    "ANALYZE", "BEGIN", "BREAK",  "CANCEL", "COMMIT", "CONTINUE", "CREATE", "DEFINE", "DELETE", "FOR",
    "IF",      "INFO",  "INSERT", "KILL",   "LET",    "LIVE",     "OPTION", "RELATE", "REMOVE", "RETURN",
    "SELECT",  "SHOW",  "SLEEP",  "THROW",  "UPDATE", "USE",      "$",      "OUTPUT", "SET",    "TRANSACTION",
    "INTO",    "FROM",  "THEN",   "ELSE",   "END",    "VALUE",    "ONLY",   "\xE2\x84\xAA", "/*", "--"};
constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ;{}()[]<>$'\"=:.,*-+/|@#!?\\\t\n\r_&^%~`";

// Builds one input by applying one to four random edits to a random corpus entry. The corpus must
// not be empty, since an entry is taken without a check.
std::string mutate(std::mt19937_64& rng, const std::vector<std::string>& corpus) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  std::string s = corpus[pick(corpus.size())];
  const std::size_t steps = 1 + pick(4);
  for (std::size_t k = 0; k < steps; ++k) {
    // The + 1 allows the position behind the last character, so insertions can also append and an
    // empty string is valid.
    const std::size_t at = pick(s.size() + 1);
    switch (pick(10)) {
      case 0: s.insert(at, 1, kChars[pick(kChars.size())]); break;
      case 1: if (!s.empty()) s.erase(pick(s.size()), 1 + pick(3)); break;
      case 2: if (!s.empty()) s[pick(s.size())] = kChars[pick(kChars.size())]; break;
      case 3: {  // case changes over a stretch
        // Covers one to twelve characters, clipped to the end of the string.
        const std::size_t end = std::min(s.size(), at + 1 + pick(12));
        for (std::size_t i = at; i < end; ++i) {
          const char c = s[i];
          if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 32);
          else if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + 32);
        }
        break;
      }
      // Keeps only the first `at` bytes, so inputs break off in the middle of words, strings or
      // brackets.
      case 4: s.resize(at); break;
      case 5: {  // a word at the start, joined or spaced, in some case
        std::string w = kWords[pick(std::size(kWords))];
        if (pick(2) == 0) for (char& c : w) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        // One time in three the word is joined directly to the text, which makes names that merely
        // begin with a keyword; otherwise a space or a newline follows it.
        s = w + (pick(3) == 0 ? "" : pick(2) == 0 ? " " : "\n") + s;
        break;
      }
      case 6: s.insert(at, kWords[pick(std::size(kWords))]); break;
      // Any byte value can come up, including zero and bytes that are not valid UTF-8.
      case 7: s.insert(at, 1, static_cast<char>(rng())); break;
      case 8: {  // splice with another input
        const std::string& o = corpus[pick(corpus.size())];
        s = s.substr(0, at) + o.substr(pick(o.size() + 1));
        break;
      }
      default: s.insert(at, pick(2) == 0 ? "; " : " "); break;
    }
  }
  // Splices can make the text longer, so its size is capped. Corpus entries checked without
  // mutation are not cut.
  if (s.size() > 4096) s.resize(4096);
  return s;
}

TEST(StatementDispatchDifferential, SameOutcomesAsTheTwoGroups) {
  const char* path = std::getenv("TOLVANE_DISPATCH_CORPUS");
  if (path == nullptr) GTEST_SKIP() << "TOLVANE_DISPATCH_CORPUS not set";
  const std::vector<std::string> corpus = read_corpus(path);
  ASSERT_FALSE(corpus.empty());
  const char* count = std::getenv("TOLVANE_DISPATCH_MUTATIONS");
  // Text that is not a number reads as 0, and then only the corpus itself is compared.
  const std::size_t mutations = count != nullptr ? std::strtoull(count, nullptr, 10) : 300000;
  // The fixed seed gives the same mutations on each run of the same build with the same corpus and
  // count.
  std::mt19937_64 rng(20240611);
  std::size_t compared = 0, differences = 0, succeeded = 0;
  auto check = [&](const std::string& text) {
    ++compared;
    std::string d = statement_difference(text);
    // The query comparison runs only when the single statement agreed, so an input adds at most
    // one difference.
    if (d.empty()) d = query_difference(text);
    if (d.empty()) {
      if (query_to_end(text).has_value()) ++succeeded;
      return;
    }
    // Only the first 20 differences are printed, but all are counted for the final check.
    if (++differences <= 20) ADD_FAILURE() << fmt::format("{:?}: {}", text, d);
  };
  for (const std::string& text : corpus) check(text);
  for (std::size_t i = 0; i < mutations; ++i) check(mutate(rng, corpus));
  fmt::print("compared {} inputs ({} from the corpus, {} parse as queries), {} differences\n", compared,
             corpus.size(), succeeded, differences);
  EXPECT_EQ(differences, 0u);
}

}  // namespace
}  // namespace tolvane::syn
