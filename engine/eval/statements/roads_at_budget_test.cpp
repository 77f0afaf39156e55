// The roads that hold more than one copy of what a statement reads, at small budgets: a diff of a
// replaced text, whole-table DELETE and REMOVE TABLE over records with long ids, INFO over many
// definitions and ANALYZE of a full-text index (a parameter read as a working copy:
// testing/queries/working_copies.query). Each
// statement runs under an account of its budget of its own, as each statement of a query does at
// that process budget; what sets a case up runs at the process budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/err/within_memory.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"

namespace tolvane::eval {
namespace engine_eval_statements_roads_at_budget_test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// One statement's answer under an account of `budget` bytes, as its text or "error: ...".
std::string at(test::QueryStore& store, std::uint64_t budget, const std::string& statement) {
  const Result<sql::Value> r = err::within_budget(budget, [&] { return store.last(statement); });
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// A signed-in record user of scope "web", whose permissions are judged.
std::string run(test::QueryStore& store, const std::string& text) {
  const Result<sql::Value> r = store.last(text);
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// A diff of a replaced text is its common start and end and a bounded search, so it takes a few
// copies of its texts, not their product: texts of the sizes given are diffed at 1 MiB.
TEST(RoadsAtSmallBudgets, ADiffOfAReplacedTextAnswersAndApplies) {
  for (const std::size_t n : {std::size_t{20000}, std::size_t{100000}, std::size_t{160000}}) {
    test::QueryStore store;
    const std::string size = std::to_string(n);
    ASSERT_EQ(run(store, "CREATE dd:1 SET v = string::repeat('a', " + size + ") RETURN NONE"), "[]");
    const Result<sql::Value> diff = err::within_budget(
        kMiB, [&] { return store.last("UPDATE dd:1 SET v = string::repeat('b', " + size + ") RETURN DIFF"); });
    ASSERT_TRUE(diff.has_value()) << n << ": " << diff.error().to_string();
    const std::string expected_patch =
        "@@ -1," + size + " +1," + size + " @@\n-" + std::string(n, 'a') + "\n+" + std::string(n, 'b') + "\n";
    const auto* rows = std::get_if<sql::Array>(&diff->variant());
    ASSERT_TRUE(rows != nullptr && rows->values.size() == 1) << n;
    const auto* ops = std::get_if<sql::Array>(&rows->values[0].variant());
    ASSERT_TRUE(ops != nullptr && ops->values.size() == 1) << n;
    const auto* op = std::get_if<sql::Object>(&ops->values[0].variant());
    ASSERT_TRUE(op != nullptr) << n;
    EXPECT_EQ(sql::display(op->entries.at("op")), "'change'") << n;
    const auto* patch = std::get_if<sql::Strand>(&op->entries.at("value").variant());
    ASSERT_TRUE(patch != nullptr) << n;
    EXPECT_EQ(patch->value, expected_patch) << n;
    EXPECT_EQ(run(store, "RETURN string::len(dd:1.v)"), size) << n;
  }
}

// A replaced text of characters past ASCII is diffed as cheaply: its common start and end are cut
// on its bytes where characters start, and its runs written from its bytes, not decoded at four
// bytes a character, so a text near the record bound that holds one character of two, three or
// four bytes is diffed at 1 MiB as an ASCII one is (its escapes aside, the patch is its size).
TEST(RoadsAtSmallBudgets, ADiffOfAReplacedTextOfAnyCharactersAnswers) {
  const struct {
    const char* before;
    const char* after;
    const char* before_escaped;
    const char* after_escaped;
  } cases[] = {
      {"\xC3\xA9", "\xC3\xA8", "%C3%A9", "%C3%A8"},
      {"\xE2\x82\xAC", "\xE2\x82\xAD", "%E2%82%AC", "%E2%82%AD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", "%F0%9F%98%80", "%F0%9F%98%81"},
  };
  constexpr std::size_t kRun = 160000;
  for (const auto& c : cases) {
    test::QueryStore store;
    const std::string run_of = std::to_string(kRun);
    ASSERT_EQ(run(store, "CREATE dd:1 SET v = '<" + std::string(c.before) + "' + string::repeat('a', " + run_of +
                             ") + '>' RETURN NONE"),
              "[]");
    const std::string diff = at(store, kMiB, "UPDATE dd:1 SET v = '<" + std::string(c.after) +
                                                 "' + string::repeat('b', " + run_of + ") + '>' RETURN DIFF");
    const std::string size = std::to_string(kRun + 3);
    EXPECT_EQ(diff, "[[{ op: 'change', path: '/v', value: '@@ -1," + size + " +1," + size + " @@\n %3C\n-" +
                        c.before_escaped + std::string(kRun, 'a') + "\n+" + c.after_escaped + std::string(kRun, 'b') +
                        "\n %3E\n' }]]")
        << c.before_escaped << ": " << diff.substr(0, 200);
  }
}

// Whole-table removals delete keys in batches; a batch is bounded by its bytes, not only by its
// count, so records whose ids hold long texts are removed at 1 MiB as one by one.
TEST(RoadsAtSmallBudgets, WholeTableRemovalsOfRecordsWithLongIds) {
  test::QueryStore store;
  std::string make;
  for (int i = 1; i <= 150; ++i) {
    for (const char* tb : {"dk", "rk"}) {
      make += "CREATE type::thing('" + std::string(tb) + "', string::repeat('k', 10000) + '" + std::to_string(i) +
              "') SET v = 1 RETURN NONE;\n";
    }
  }
  make += "RETURN [array::len(SELECT id FROM dk), array::len(SELECT id FROM rk)];";
  ASSERT_EQ(run(store, make), "[150, 150]");
  EXPECT_EQ(at(store, kMiB, "DELETE dk"), "[]");
  EXPECT_EQ(run(store, "RETURN array::len(SELECT id FROM dk)"), "0");
  EXPECT_EQ(at(store, kMiB, "REMOVE TABLE rk"), "NONE");
  EXPECT_EQ(run(store, "RETURN array::len(SELECT id FROM rk)"), "0");
}

// INFO lists every definition once: 80 parameters of 4 kB are listed at 1 MiB.
TEST(RoadsAtSmallBudgets, InfoListsManyLargeDefinitions) {
  test::QueryStore store;
  std::string define;
  for (int i = 1; i <= 80; ++i) define += "DEFINE PARAM $p" + std::to_string(i) + " VALUE string::repeat('v', 4000);\n";
  define += "RETURN 1;";
  ASSERT_EQ(run(store, define), "1");
  const Result<sql::Value> info = err::within_budget(kMiB, [&] { return store.last("INFO FOR DB"); });
  ASSERT_TRUE(info.has_value()) << info.error().to_string();
  const auto* object = std::get_if<sql::Object>(&info->variant());
  ASSERT_NE(object, nullptr);
  const auto* params = std::get_if<sql::Object>(&object->entries.at("params").variant());
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->entries.size(), 80u);
}

// ANALYZE reads a full-text index's trees a node at a time: 3,000 records are analysed at 1 and
// 2 MiB as at the default budget.
TEST(RoadsAtSmallBudgets, AnalyzeOfAFullTextIndexOfManyRecords) {
  test::QueryStore store;
  ASSERT_EQ(run(store,
                "DEFINE ANALYZER words TOKENIZERS blank; "
                "DEFINE INDEX ft ON doc FIELDS t SEARCH ANALYZER words BM25; "
                "FOR $i IN [0, 1, 2] { CREATE |doc:1000| SET t = 'alpha beta w' + <string> $i + ' ' + rand::string(8) "
                "RETURN NONE; }; "
                "RETURN array::len(SELECT id FROM doc);"),
            "3000");
  const std::string whole = run(store, "ANALYZE INDEX ft ON doc");
  ASSERT_EQ(whole.rfind("{ doc_ids: { keys_count: 3000", 0), 0u) << whole;
  EXPECT_EQ(at(store, kMiB, "ANALYZE INDEX ft ON doc"), whole);
  EXPECT_EQ(at(store, 2 * kMiB, "ANALYZE INDEX ft ON doc"), whole);
}


// A diff that must hold more than its statement may (a text of three-byte characters edited at
// every other character, compared character by character) is refused naming the diff and its
// record, and nothing is written; the same write without the diff passes at the same budget.
TEST(RoadsAtSmallBudgets, ADiffPastTheBudgetNamesItself) {
  test::QueryStore store;
  ASSERT_EQ(run(store, "CREATE dd:2 SET v = string::repeat('\xE2\x82\xAC', 56000) RETURN NONE"), "[]");
  const std::string edit = "UPDATE dd:2 SET v = string::repeat('\xE2\x82\xAD\xE2\x82\xAC', 28000) RETURN ";
  EXPECT_EQ(at(store, kMiB, edit + "DIFF"),
            "error: The diff of the record `dd:2` takes more memory than its statement may hold within the value "
            "budget of 1048576 bytes (the statement's own)");
  const std::string kept = "RETURN string::len(string::replace(dd:2.v, '\xE2\x82\xAC', ''))";
  EXPECT_EQ(run(store, kept), "0");
  EXPECT_EQ(at(store, kMiB, edit + "NONE"), "[]");
  EXPECT_EQ(run(store, kept), "28000");
}

// A stored parameter is read where the definition cache keeps it: reading its definition into the
// cache is not the statement's (the cache outlives it), and an addition joins the parameter's text
// in place. A parameter of 1 MiB is added to at 2 MiB, on its first read as on later ones, as a
// LET parameter is (testing/queries/working_copies.query); added to itself it passes the budget.
TEST(RoadsAtSmallBudgets, AStoredParameterIsReadWhereTheCacheKeepsIt) {
  test::QueryStore store;
  ASSERT_EQ(run(store, "DEFINE PARAM $m VALUE string::repeat('m', 1048576); RETURN 1;"), "1");
  const struct {
    const char* statement;
    const char* answer;
  } cases[] = {
      {"RETURN string::len($m + 'x')", "1048577"},  // the first read fills the cache
      {"RETURN string::len($m + 'x')", "1048577"},
      {"RETURN string::len('x' + $m)", "1048577"},
      {"RETURN string::len($m)", "1048576"},
      {"RETURN string::len($m + $m)", "error: Record or value is too large"},
  };
  for (const auto& c : cases) EXPECT_EQ(at(store, 2 * kMiB, c.statement), c.answer) << c.statement;
  // A new definition starts the cache afresh: the first read after it is the cache's again.
  ASSERT_EQ(run(store, "DEFINE PARAM $n VALUE 1; RETURN 1;"), "1");
  EXPECT_EQ(at(store, 2 * kMiB, "RETURN string::len('x' + $m)"), "1048577");
}

// The addition of a stored parameter judges it as its plain read does: its permissions, a missing
// definition read as NONE, a value that is no plain data computed.
TEST(RoadsAtSmallBudgets, AStoredParameterAddedToIsJudgedAsItsRead) {
  test::QueryStore store;
  ASSERT_EQ(run(store, "DEFINE PARAM $t VALUE 'ab'; DEFINE PARAM $hidden VALUE 'no' PERMISSIONS NONE; "
                       "DEFINE PARAM $sum VALUE 20 + 1; RETURN 1;"),
            "1");
  EXPECT_EQ(run(store, "RETURN [$t + 'c', 'c' + $t, $t + $t, $sum + 1, 1 + $sum, $missing]"),
            "['abc', 'cab', 'abab', 22, 22, NONE]");
  // A record user may not view a parameter defined with PERMISSIONS NONE, added to or not.
  const auto as_user = [&](const char* text) {
    const Result<sql::Value> r = store.run_as(text, tolvane::test::web_record_user()).back();
    return r ? sql::display(*r) : "error: " + r.error().to_string();
  };
  EXPECT_EQ(as_user("RETURN $hidden"), "error: You don't have permission to view the $hidden parameter");
  EXPECT_EQ(as_user("RETURN $hidden + 'x'"), "error: You don't have permission to view the $hidden parameter");
  EXPECT_EQ(as_user("RETURN 'x' + $hidden"), "error: You don't have permission to view the $hidden parameter");
  EXPECT_EQ(as_user("RETURN $t + 'x'"), "'abx'");
}

}  // namespace engine_eval_statements_roads_at_budget_test
}  // namespace tolvane::eval
