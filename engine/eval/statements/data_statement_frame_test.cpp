// The data statements' compute frame (CREATE, UPDATE, DELETE, SELECT) over a real store, with a
// stand-in document pipeline that answers each record with its current value (or an answer the
// test chooses) and records what reached it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/dbs/options.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"  // failing(), num()
#include "testing/iteration_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_data_statement_frame_test {

using sql::Value;

// Parses the text and copies out its first statement as a T. EXPECT does not stop a test, so a
// parse failure or a statement of another type is recorded and the caller carries on with a
// default T.
template <class T>
T parsed(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().to_string());
  if (!q) return T{};
  const auto& st = q->value.statements.at(0);
  const auto* s = std::get_if<T>(&static_cast<const sql::StatementVariant&>(st));
  EXPECT_NE(s, nullptr) << text;
  return s != nullptr ? *s : T{};
}

// What the computes hand on to the pipeline: the options' flags seen with each record.
class FlagPipeline : public RecordingPipeline {
 public:
  Result<Value> process(const dbs::Frame& frame, const dbs::IterationStatement& stm,
                        dbs::ProcessedRecord&& record) override {
    // The flags are noted before the base call, so a record whose answer is an error still leaves
    // its entry and both vectors keep the order of arrival.
    futures.push_back(frame.opt().futures());
    projections.push_back(frame.opt().projections());
    return RecordingPipeline::process(frame, stm, std::move(record));
  }
  std::vector<bool> futures;
  std::vector<bool> projections;
};

// Runs statements against one recording pipeline and compares the outcomes as text. The pipeline
// belongs to the fixture object, which gtest builds afresh for each test, so several runs within
// one test add to the same recordings and the expectations list them in run order.
class DataStatementTest : public IterationTest {
 protected:
  // Each record answers its record id, a plain value itself.
  DataStatementTest() {
    // Answering with the id shows which records were reached, whether or not the store holds them.
    pipeline_.answer = [](const dbs::ProcessedRecord& r) -> Result<Value> {
      return r.thing ? Value(*r.thing) : r.value.current();
    };
  }

  // The statement's type picks the compute at compile time. A type outside these four would match
  // no branch and return nothing, so a new statement needs a branch of its own. Passing pipeline_
  // explicitly is what makes the records visible to the test.
  template <class S>
  Result<Value> run(const S& s, const dbs::Options& opt, const eval::CurrentDoc* doc = nullptr) {
    if constexpr (std::is_same_v<S, sql::CreateStatement>) return eval::create_compute(s, dbs::Frame(ctx_, opt, *txn_, doc), pipeline_);
    if constexpr (std::is_same_v<S, sql::UpdateStatement>) return eval::update_compute(s, dbs::Frame(ctx_, opt, *txn_, doc), pipeline_);
    if constexpr (std::is_same_v<S, sql::DeleteStatement>) return eval::delete_compute(s, dbs::Frame(ctx_, opt, *txn_, doc), pipeline_);
    if constexpr (std::is_same_v<S, sql::SelectStatement>) return eval::select_compute(s, dbs::Frame(ctx_, opt, *txn_, doc), pipeline_);
  }
  template <class S>
  Result<Value> run(const S& s) { return run(s, opt_); }
  template <class S>
  std::string shown_run(const std::string& text) { return shown(run(parsed<S>(text))); }
  // The display text of the result, or "error <Name>: <text>".
  static std::string shown(const Result<Value>& r) {
    // The error's name comes before its text, so a comparison also tells apart two variants that
    // carry the same value.
    if (r) return sql::display(*r);
    return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
  }

  FlagPipeline pipeline_;
};


// ---- the selection check ----

TEST_F(DataStatementTest, NamespaceThenDatabaseMustBeSelectedBeforeAnyTargetIsEvaluated) {
  const auto none = dbs::Options();
  const auto ns_only = dbs::Options().with_ns(std::make_shared<const std::string>("test"));
  // A database without a namespace must still report the namespace, because that is looked at
  // first.
  const auto db_only = dbs::Options().with_db(std::make_shared<const std::string>("test"));
  sql::CreateStatement c;
  // Evaluating failing() would surface an error of its own, so seeing NsEmpty or DbEmpty below
  // proves that the check ran before the targets and, for SELECT, before LIMIT.
  c.what.values = {failing()};
  sql::UpdateStatement u;
  u.what.values = {failing()};
  sql::DeleteStatement d;
  d.what.values = {failing()};
  sql::SelectStatement s;
  s.what.values = {failing()};
  s.limit = sql::Limit{failing()};
  const std::vector<std::function<Result<Value>(const dbs::Options&)>> computes = {
      [&](const dbs::Options& o) { return run(c, o); }, [&](const dbs::Options& o) { return run(u, o); },
      [&](const dbs::Options& o) { return run(d, o); }, [&](const dbs::Options& o) { return run(s, o); }};
  for (const auto& compute : computes) {
    EXPECT_EQ(shown(compute(none)), "error NsEmpty: Specify a namespace to use");
    EXPECT_EQ(shown(compute(db_only)), "error NsEmpty: Specify a namespace to use");
    EXPECT_EQ(shown(compute(ns_only)), "error DbEmpty: Specify a database to use");
  }
  EXPECT_TRUE(pipeline_.seen.empty());
}

// ---- targets ----

TEST_F(DataStatementTest, RefusedTargetsCarryTheStatementsOwnError) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Values, and a range of record ids too, cannot name what to create. SELECT accepts the same
  // kinds of target, as the tests further down show, so the refusal belongs to the statement and
  // not to the value.
  const std::vector<Case> creates = {
      {"CREATE (1)", "error CreateStatement: Can not execute CREATE statement using value '1'"},
      {"CREATE ('x')", "error CreateStatement: Can not execute CREATE statement using value ''x''"},
      {"CREATE ({ a: 1 })", "error CreateStatement: Can not execute CREATE statement using value '{ a: 1 }'"},
      {"CREATE a:1..3", "error CreateStatement: Can not execute CREATE statement using value 'a:1..3'"},
  };
  for (const auto& c : creates) EXPECT_EQ(shown_run<sql::CreateStatement>(c.text), c.want) << c.text;
  EXPECT_EQ(shown_run<sql::UpdateStatement>("UPDATE (1)"),
            "error UpdateStatement: Can not execute UPDATE statement using value '1'");
  // An array is taken element by element: a:1 is accepted, 2 is refused, and the message names
  // that element and not the array. Even a:1 never reaches the pipeline, since the iteration
  // starts after all targets are ingested.
  EXPECT_EQ(shown_run<sql::DeleteStatement>("DELETE ([a:1, 2])"),
            "error DeleteStatement: Can not execute DELETE statement using value '2'");
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(DataStatementTest, TargetsAfterAFailingOneAreNotEvaluatedAndNothingIsProcessed) {
  sql::DeleteStatement d;
  // The first target is ingested, 5 is refused, and the third would have changed the error if it
  // had been evaluated.
  d.what.values = {Value(thing("a", 1)), num(5), failing()};
  EXPECT_EQ(shown(run(d)), "error DeleteStatement: Can not execute DELETE statement using value '5'");
  sql::UpdateStatement u;
  u.what.values = {Value(thing("a", 1)), failing()};
  // This failure comes from evaluating a target, not from ingesting it, so it keeps its own name
  // instead of becoming UpdateStatement. Finding the text at position 0 is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(shown(run(u)).rfind("error InvalidModel", 0), 0u) << shown(run(u));
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(DataStatementTest, TheDataClauseNamesTheIdOfTheRecordCreatedInATable) {
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE person CONTENT { id: 7, name: 'x' }"), "[person:7]");
  // The id is the second assignment here, so it has to be found wherever it stands in the SET
  // clause.
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE person SET name = 'x', id = 'ann'"), "[person:ann]");
  EXPECT_EQ(pipeline_.things(), (std::vector<std::string>{"person:7", "person:ann"}));
}

TEST_F(DataStatementTest, ADataClauseIdThatCannotNameARecordIsRefused) {
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE person SET id = NULL"),
            "error IdInvalid: Found NULL for the Record ID but this is not a valid id");
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE person CONTENT { id: true }"),
            "error IdInvalid: Found true for the Record ID but this is not a valid id");
  // A target that names its record fixes the id, so a different one in the clause is an error,
  // whether given as a whole record id here or as the bare 2 in the UPDATE below.
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE person:1 SET id = person:2"),
            "error IdMismatch: Found person:2 for the id field, but a specific record has been specified");
  EXPECT_EQ(shown_run<sql::UpdateStatement>("UPDATE person:1 CONTENT { id: 2 }"),
            "error IdMismatch: Found 2 for the id field, but a specific record has been specified");
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(DataStatementTest, ATargetPathIsReadFromTheCurrentDocument) {
  const Value doc_value = syn::parse_json("{\"t\": 1}").value();
  sql::DeleteStatement d;
  // The target is the path t, which gets its meaning from the document each run is given.
  d.what.values = {Value(sql::idiom_from_name("t"))};
  sql::Object o;
  o.entries.emplace("t", Value(thing("a", 3)));
  const auto doc = eval::CurrentDoc::owned(Value(std::move(o)));
  EXPECT_EQ(shown(run(d, opt_, &doc)), "[a:3]");
  // The same statement now finds the number 1 under t, and it is refused just as a literal 1 would
  // be.
  const auto other = eval::CurrentDoc::borrowed(doc_value);
  EXPECT_EQ(shown(run(d, opt_, &other)), "error DeleteStatement: Can not execute DELETE statement using value '1'");
}

// ---- options handed to the iteration ----

TEST_F(DataStatementTest, FuturesAreOffAndProjectionsFollowTheStatementKind) {
  // Both flags start on, so a write that clears one is visible. The last two runs use opt_, where
  // both are off: SELECT's true must then come from the statement itself, and the last CREATE's
  // false from the caller.
  const auto caller = opt_.with_futures(true).with_projections(true);
  // The vectors below are compared by position, so a failed run ends the test at once instead of
  // shifting the later entries.
  ASSERT_TRUE(run(parsed<sql::CreateStatement>("CREATE a:1"), caller).has_value());
  ASSERT_TRUE(run(parsed<sql::UpdateStatement>("UPDATE a:1"), caller).has_value());
  ASSERT_TRUE(run(parsed<sql::DeleteStatement>("DELETE a:1"), caller).has_value());
  ASSERT_TRUE(run(parsed<sql::SelectStatement>("SELECT * FROM a:1"), opt_).has_value());
  ASSERT_TRUE(run(parsed<sql::CreateStatement>("CREATE a:2"), opt_).has_value());
  EXPECT_EQ(pipeline_.futures, (std::vector<bool>{false, false, false, false, false}));
  // CREATE keeps the caller's flag, UPDATE and DELETE clear it, SELECT sets it.
  EXPECT_EQ(pipeline_.projections, (std::vector<bool>{true, false, false, true, false}));
  // Deriving options yields new ones, so the fixture's own must come out of the runs unchanged.
  EXPECT_FALSE(opt_.futures());
}

// ---- ONLY ----

TEST_F(DataStatementTest, OnlyOfAWriteNeedsExactlyOneResult) {
  // A single result loses its list: a:1 comes back, not [a:1].
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE ONLY a:1"), "a:1");
  // The table holds no records here, and zero results fail the same way as two.
  EXPECT_EQ(shown_run<sql::DeleteStatement>("DELETE ONLY person"),
            "error SingleOnlyOutput: Expected a single result output when using the ONLY keyword");
  // Not refused beforehand: both records are processed, then the count fails.
  EXPECT_EQ(shown_run<sql::CreateStatement>("CREATE ONLY a:2, a:3"),
            "error SingleOnlyOutput: Expected a single result output when using the ONLY keyword");
  // The DELETE found nothing and adds no entry, while a:2 and a:3 are listed although their
  // statement failed. ONLY is judged on the finished output, so it cannot prevent the processing.
  EXPECT_EQ(pipeline_.things(), (std::vector<std::string>{"a:1", "a:2", "a:3"}));
  // Without ONLY the iteration's answer comes back whatever its shape.
  EXPECT_EQ(shown_run<sql::UpdateStatement>("UPDATE person"), "[]");
}

TEST_F(DataStatementTest, OnlyOfASelectRefusesManyRecordTargetsBeforeReadingAnything) {
  put_self(thing("person", 1));
  put_self(thing("person", 2));
  const std::string many = "error SingleOnlyOutput: Expected a single result output when using the ONLY keyword";
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person"), many);
  // The form of the target decides, not the number of records behind it: this array holds just one
  // and is refused all the same.
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY [person:1]"), many);
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person:1..3"), many);
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY |person:2|"), many);
  EXPECT_TRUE(pipeline_.seen.empty());

  // The ONLY comes from the parsed text. The targets are then replaced by two that fail when
  // evaluated, so this error can come only from counting them.
  sql::SelectStatement two = parsed<sql::SelectStatement>("SELECT * FROM ONLY a:1");
  two.what.values = {failing(), failing()};
  EXPECT_EQ(shown(run(two)), many);  // before either target is evaluated

  // LIMIT 1 lifts the refusal, since at most one element can come back: the table holds two
  // records and the answer is the first.
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person LIMIT 1"), "person:1");
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person:1, person:2 LIMIT 1"), "person:1");
  // With no element left, SELECT answers NONE, where a write under ONLY fails. The missing table
  // further down gives the same answer.
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person LIMIT 0"), "NONE");
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person:1"), "person:1");
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY empty LIMIT 1"), "NONE");
  // A limit of 2 could still let two elements through, so the refusal stands.
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM ONLY person LIMIT 2"), many);
}

TEST_F(DataStatementTest, OnlyOfASelectAnswersItsOneElementOrNone) {
  pipeline_.answer = [](const dbs::ProcessedRecord&) -> Result<Value> { return num(1); };
  // A plain value is no table, array or range, so it passes the early refusal without a LIMIT, and
  // the pipeline's answer becomes the one element.
  sql::SelectStatement s = parsed<sql::SelectStatement>("SELECT * FROM ONLY (1)");
  EXPECT_EQ(shown(run(s)), "1");
  // A default Value is NONE, so one element that is NONE reads the same as no element at all.
  pipeline_.answer = [](const dbs::ProcessedRecord&) -> Result<Value> { return Value(); };
  EXPECT_EQ(shown(run(s)), "NONE");
}

// ---- SELECT targets and LIMIT ----

TEST_F(DataStatementTest, SelectTurnsTargetsIntoWorkItemsByKind) {
  put_self(thing("person", 1));
  // The scan finds the one stored record, while person:9 is named directly and reaches the
  // pipeline without being stored. The object stays a plain value: its id field does not turn it
  // into the record person:1.
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM person, person:9, (3), ({ id: person:1 })"),
            "[person:1, person:9, 3, { id: person:1 }]");
  // A range inside an array is a plain value, not a scan; a table inside one is scanned.
  sql::SelectStatement in_array = parsed<sql::SelectStatement>("SELECT * FROM person");
  // The range value is taken from a parsed query's first target, which saves building it by hand.
  in_array.what.values = {arr({parsed<sql::SelectStatement>("SELECT * FROM person:1..5").what.values.at(0),
                               Value(sql::Table{"person"}), str("x")})};
  EXPECT_EQ(shown(run(in_array)), "[person:1..5, person:1, 'x']");
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM person:1..5"), "[person:1]");
  // A dash stands for an item without a record id. The first SELECT gives person:1, person:9 and
  // two dashes, the array gives a dash for the range, person:1 from the scan and a dash for 'x',
  // and the last range scan gives person:1.
  EXPECT_EQ(pipeline_.things(), (std::vector<std::string>{"person:1", "person:9", "-", "-", "-", "person:1", "-",
                                                           "person:1"}));
}

TEST_F(DataStatementTest, SelectEvaluatesLimitBeforeItsTargets) {
  struct Case {
    std::string limit;
    std::string want;
  };
  const std::vector<Case> bad = {
      {"-1", "error InvalidLimit: Found -1 but the LIMIT clause must evaluate to a positive integer"},
      {"'3'", "error InvalidLimit: Found 3 but the LIMIT clause must evaluate to a positive integer"},
      {"NULL", "error InvalidLimit: Found NULL but the LIMIT clause must evaluate to a positive integer"},
  };
  for (const auto& c : bad) {
    sql::SelectStatement s = parsed<sql::SelectStatement>("SELECT * FROM a LIMIT " + c.limit);
    // The failing target would report its own error if it were reached first, so InvalidLimit
    // shows the order of evaluation.
    s.what.values = {failing()};
    EXPECT_EQ(shown(run(s)), c.want) << c.limit;
  }
  // A float is refused even when it is a whole number. Just the error's type is checked, which
  // leaves the printed form of 2.0 open.
  sql::SelectStatement f = parsed<sql::SelectStatement>("SELECT * FROM a LIMIT 2.0");
  ASSERT_FALSE(run(f).has_value());
  EXPECT_TRUE(run(f).error().is<err::InvalidLimit>());
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM (1), (2), (3) LIMIT 2"), "[1, 2]");
}

TEST_F(DataStatementTest, WhereOnATableWithoutIndexesIsOneScan) {
  // The record must come back once from each query, with the planner free to choose and with
  // indexes ruled out; a second scan of the table would list it twice.
  put(thing("person", 1), syn::parse_json("{\"age\": 3}").value());
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM person WHERE age > 1"), "[person:1]");
  EXPECT_EQ(shown_run<sql::SelectStatement>("SELECT * FROM person WITH NOINDEX WHERE age > 1"), "[person:1]");
}

// ---- renaming ----

TEST(RenameTargetError, OnlyTheGeneralTargetErrorIsRenamed) {
  // The function takes its error by value and moves the text out of that copy, so this constant
  // can serve both calls.
  const EngineError bad = err::InvalidStatementTarget{"1"};
  EXPECT_EQ(eval::rename_target_error(bad, dbs::IterationKind::Relate).to_string(),
            "Can not execute RELATE statement using value '1'");
  // Select has no variant of its own, so the general error is rebuilt around the same text and
  // compares equal.
  EXPECT_EQ(eval::rename_target_error(bad, dbs::IterationKind::Select), bad);
  // This error carries the same text as the one above, so the type alone decides that it is left
  // as it is.
  const EngineError other = err::IdInvalid{"1"};
  EXPECT_EQ(eval::rename_target_error(other, dbs::IterationKind::Create), other);
}

}  // namespace engine_eval_statements_data_statement_frame_test
}  // namespace tolvane::test
