/*
 * Checks how Iterator::ingest turns one computed target into queued work items, and which targets
 * and data ids it refuses. Small builders make the target values and data clauses; the fixture
 * runs one ingest on a fresh Iterator and flattens the queue, plus any error, into one line of
 * text that the tests compare. The queued items are also kept in the fixture, for random ids whose
 * text can't be written down beforehand. Each further ingest replaces those items, so a test that
 * compares two runs must copy the first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/mock_iter.h"
#include "engine/sql/value/range.h"
#include "testing/iteration_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_iterator_ingest_test {

using sql::Value;
using test::thing;

// Gives a queued item as text by its kind. Each branch returns by itself and nothing follows the
// last one, so a new kind of Iterable needs its own branch here. Mergeable, Relatable and Index
// give only their name, as ingest queues none of them.
std::string describe(const Iterable& item) {
  return std::visit(
      [](const auto& it) -> std::string {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, Iterable::Value>) return "Value(" + sql::display(it.value) + ")";
        if constexpr (std::is_same_v<T, Iterable::Table>) return "Table(" + it.table + ")";
        if constexpr (std::is_same_v<T, Iterable::Thing>) return "Thing(" + sql::display(it.thing) + ")";
        if constexpr (std::is_same_v<T, Iterable::Range>) return "Range(" + sql::display(it.range) + ")";
        if constexpr (std::is_same_v<T, Iterable::Edges>) return "Edges(" + sql::display(it.edges) + ")";
        if constexpr (std::is_same_v<T, Iterable::Defer>) return "Defer(" + sql::display(it.thing) + ")";
        if constexpr (std::is_same_v<T, Iterable::Mergeable>) return "Mergeable";
        if constexpr (std::is_same_v<T, Iterable::Relatable>) return "Relatable";
        if constexpr (std::is_same_v<T, Iterable::Index>) return "Index";
        if constexpr (std::is_same_v<T, Iterable::Mock>) {
          // Walked one id at a time by the processor: described as the records it names.
          std::string out;
          // Both ends of a mock range are included: person from 1 to 3 reads Thing(person:1)
          // Thing(person:2) Thing(person:3). A range from 5 to 3 yields no id and so an empty
          // text, although one Mock item is queued.
          sql::MockIter ids(it.mock);
          while (auto t = ids.next()) out += (out.empty() ? "" : " ") + ("Thing(" + sql::display(*t) + ")");
          return out;
        }
      },
      item);
}

sql::Idiom id_path() { return sql::Idiom({sql::Part{sql::Part::Field{sql::Ident{"id"}}}}); }
// A data clause equal to SET id = v, the form from which ingest takes the id it checks against the
// target or gives to a new record.
sql::Data set_id(Value v) {
  return sql::Data{sql::Data::SetExpression{{sql::Assignment{id_path(), sql::Operator{sql::Operator::Equal{}}, std::move(v)}}}};
}

Value table(std::string name) { return Value(sql::Table{std::move(name)}); }
// The start is included and the end is not, so this covers the ids 1 and 2.
Value range_1_to_3() {
  return Value(sql::Range{"person", sql::Bound::Included{sql::Id{std::int64_t{1}}},
                          sql::Bound::Excluded{sql::Id{std::int64_t{3}}}});
}
Value edges_out() { return Value(sql::Edges{sql::Dir::Out, thing("person", 1), sql::Tables{{sql::Table{"likes"}}}}); }
// The id may be any value, so that the tests can also build objects that name no record and are
// refused.
Value object_with_id(Value id) {
  sql::Object o;
  o.entries.emplace("id", std::move(id));
  return Value(std::move(o));
}
Value array(std::vector<Value> values) { return Value(sql::Array{std::move(values)}); }

enum class Kind { Create, Update, Delete };

class IngestTest : public test::IterationTest {
 protected:
  // The items queued, joined by spaces, followed by " | error <Name>: <text>" on failure.
  std::string ingest(Kind kind, Value target, std::optional<sql::Data> data = std::nullopt) {
    // The data clause goes to CREATE and UPDATE only; a Delete call drops whatever data it was
    // given.
    sql::CreateStatement c;
    c.data = data;
    sql::UpdateStatement u;
    u.data = data;
    sql::DeleteStatement d;
    const IterationStatement stm = kind == Kind::Create   ? IterationStatement(c)
                                   : kind == Kind::Update ? IterationStatement(u)
                                                          : IterationStatement(d);
    Iterator it(pipeline_);
    auto r = it.ingest(dbs::Frame(ctx_, opt_, *txn_), stm, std::move(target));
    // Copied even when ingest failed, since items queued before the failure stay in the queue. The
    // Iterator is local, so the copy is what outlives this call.
    items.assign(it.iterables.begin(), it.iterables.end());
    std::string out;
    for (const auto& item : it.iterables) out += (out.empty() ? "" : " ") + describe(item);
    // The separator is added even when nothing was queued, which is why the expected texts of
    // plain refusals begin with a space.
    if (!r) out += " | error " + std::string(r.error().name()) + ": " + r.error().to_string();
    return out;
  }
  std::vector<Iterable> items;
};

// One target with its expected text for each statement kind. The target is a function because
// ingest moves parts out of the value it gets, and each run needs a whole one.
struct Case {
  const char* name;
  std::function<Value()> target;
  std::string create, update, del;
};

TEST_F(IngestTest, TargetKindsByStatementKind) {
  const std::string range_text = sql::display(range_1_to_3());
  const std::string edges_text = sql::display(edges_out());
  // Elements of an array are treated alike by all three kinds: under CREATE a record id inside one
  // becomes a Thing, not a Defer, and edges are queued though bare edges are refused. An empty
  // array succeeds with nothing queued.
  const std::vector<Case> cases = {
      {"record id", [] { return Value(thing("person", 1)); }, "Defer(person:1)", "Thing(person:1)", "Thing(person:1)"},
      {"table", [] { return table("person"); }, "", "Table(person)", "Table(person)"},
      {"mock range",
       [] { return Value(sql::Mock{sql::Mock::Range{"person", 1, 3}}); },
       "Thing(person:1) Thing(person:2) Thing(person:3)", "Thing(person:1) Thing(person:2) Thing(person:3)",
       "Thing(person:1) Thing(person:2) Thing(person:3)"},
      {"mock range from 0", [] { return Value(sql::Mock{sql::Mock::Range{"t", 0, 2}}); }, "Thing(t:0) Thing(t:1) Thing(t:2)",
       "Thing(t:0) Thing(t:1) Thing(t:2)", "Thing(t:0) Thing(t:1) Thing(t:2)"},
      {"empty mock range", [] { return Value(sql::Mock{sql::Mock::Range{"t", 5, 3}}); }, "", "", ""},
      {"mock count 0", [] { return Value(sql::Mock{sql::Mock::Count{"t", 0}}); }, "", "", ""},
      {"record range", range_1_to_3,
       " | error CreateStatement: Can not execute CREATE statement using value '" + range_text + "'",
       "Range(" + range_text + ")", "Range(" + range_text + ")"},
      {"edges", edges_out, " | error CreateStatement: Can not execute CREATE statement using value '" + edges_text + "'",
       "Edges(" + edges_text + ")", "Edges(" + edges_text + ")"},
      {"object with a record id", [] { return object_with_id(Value(thing("person", 1))); }, "Thing(person:1)",
       "Thing(person:1)", "Thing(person:1)"},
      {"array", [] { return array({Value(thing("a", 1)), object_with_id(Value(thing("b", 2))), edges_out()}); },
       "Thing(a:1) Thing(b:2) Edges(" + edges_text + ")", "Thing(a:1) Thing(b:2) Edges(" + edges_text + ")",
       "Thing(a:1) Thing(b:2) Edges(" + edges_text + ")"},
      {"empty array", [] { return array({}); }, "", "", ""},
      {"NONE", [] { return Value(); }, " | error CreateStatement: Can not execute CREATE statement using value 'NONE'",
       " | error UpdateStatement: Can not execute UPDATE statement using value 'NONE'",
       " | error DeleteStatement: Can not execute DELETE statement using value 'NONE'"},
      {"number", [] { return Value(sql::Number{std::int64_t{5}}); },
       " | error CreateStatement: Can not execute CREATE statement using value '5'",
       " | error UpdateStatement: Can not execute UPDATE statement using value '5'",
       " | error DeleteStatement: Can not execute DELETE statement using value '5'"},
  };
  // The statements rename the ingestion's refusal; this table shows the name they will give it.
  const auto renamed = [](std::string s, Kind k) {
    // Only this prefix is swapped; items listed before it and the value after it stay. For Create
    // and the target 5, "Can not execute statement using value '5'" becomes "Can not execute
    // CREATE statement using value '5'". A text without the prefix comes back unchanged.
    const std::string from = "error InvalidStatementTarget: Can not execute statement";
    auto at = s.find(from);
    if (at == std::string::npos) return s;
    const char* kind = k == Kind::Create ? "CREATE" : k == Kind::Update ? "UPDATE" : "DELETE";
    const char* name = k == Kind::Create ? "CreateStatement" : k == Kind::Update ? "UpdateStatement" : "DeleteStatement";
    return s.replace(at, from.size(), std::string("error ") + name + ": Can not execute " + kind + " statement");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // CREATE on a table draws a random id, so no fixed text can match; the next test covers it.
    // The name is made a std::string so that characters are compared, not pointers.
    if (std::string(c.name) != "table") {
      EXPECT_EQ(renamed(ingest(Kind::Create, c.target()), Kind::Create), c.create);
    }
    EXPECT_EQ(renamed(ingest(Kind::Update, c.target()), Kind::Update), c.update);
    EXPECT_EQ(renamed(ingest(Kind::Delete, c.target()), Kind::Delete), c.del);
  }
}

// A random id of `table`, made without a read of its record.
void expect_random_id(const Iterable& item, const std::string& table) {
  const auto* t = std::get_if<Iterable::Defer>(&item);
  // A failed ASSERT leaves only this helper, not the calling test; it guards the dereference
  // below.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->thing.tb, table);
  const auto* id = std::get_if<std::string>(&t->thing.id);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->size(), 20u);
  EXPECT_EQ(id->find_first_not_of(sql::kRandomIdAlphabet), std::string::npos);
}

TEST_F(IngestTest, CreateOfATableMakesARandomIdUnlessTheDataNamesOne) {
  // "Defer(person:" is 13 characters long, so the cut keeps all that comes before the random id.
  EXPECT_EQ(ingest(Kind::Create, table("person")).substr(0, 13), "Defer(person:");
  ASSERT_EQ(items.size(), 1u);
  expect_random_id(items[0], "person");
  // A copy, because the next ingest overwrites items.
  const Iterable first = items[0];
  ingest(Kind::Create, table("person"));
  EXPECT_NE(first, items[0]);

  // Setting the id to NONE, or unsetting it, counts as naming no id: a random one is made, as
  // without data.
  ingest(Kind::Create, table("person"), set_id(Value()));
  expect_random_id(items.at(0), "person");
  ingest(Kind::Create, table("person"), sql::Data{sql::Data::UnsetExpression{{id_path()}}});
  expect_random_id(items.at(0), "person");

  // A named id is queued as a Thing, not a Defer. A record id given as data lends only its id
  // part: other:x on table person becomes person:x.
  EXPECT_EQ(ingest(Kind::Create, table("person"), set_id(Value(sql::Number{std::int64_t{5}}))), "Thing(person:5)");
  EXPECT_EQ(ingest(Kind::Create, table("person"), set_id(Value(thing("other", "x")))), "Thing(person:x)");
  EXPECT_EQ(ingest(Kind::Create, table("person"), set_id(Value(sql::Strand{""}))),
            " | error IdInvalid: Found '' for the Record ID but this is not a valid id");
  EXPECT_EQ(ingest(Kind::Create, table("person"), sql::Data{sql::Data::ContentExpression{object_with_id(Value(sql::Strand{"oaken"}))}}),
            "Thing(person:oaken)");
}

TEST_F(IngestTest, DataIdsBesideRecordTargets) {
  EXPECT_EQ(ingest(Kind::Update, Value(thing("person", 1)), set_id(Value(thing("person", 2)))),
            " | error IdMismatch: Found person:2 for the id field, but a specific record has been specified");
  EXPECT_EQ(ingest(Kind::Update, Value(thing("person", 1)), set_id(Value(thing("person", 1)))), "Thing(person:1)");
  // The data id must itself be a record id to match; a bare 1 is refused even though the target is
  // person:1.
  EXPECT_EQ(ingest(Kind::Update, Value(thing("person", 1)), set_id(Value(sql::Number{std::int64_t{1}}))),
            " | error IdMismatch: Found 1 for the id field, but a specific record has been specified");
  EXPECT_EQ(ingest(Kind::Create, Value(thing("person", 1)), set_id(Value(thing("person", 1)))), "Defer(person:1)");
  // A table target of UPDATE never looks at the data id.
  EXPECT_EQ(ingest(Kind::Update, table("person"), set_id(Value(sql::Number{std::int64_t{5}}))), "Table(person)");

  const std::string mismatch = " | error IdMismatch: Found 1 for the id field, but a specific record has been specified";
  // These targets name their own records, so any data id is refused before the first item is
  // queued, which leaves the text before the error empty.
  for (auto target : {Value(sql::Mock{sql::Mock::Range{"t", 1, 2}}), range_1_to_3(), edges_out(),
                      object_with_id(Value(thing("a", 1))), array({Value(thing("a", 1))})}) {
    EXPECT_EQ(ingest(Kind::Update, target, set_id(Value(sql::Number{std::int64_t{1}}))), mismatch);
  }
}

TEST_F(IngestTest, RefusedElementsAndObjects) {
  // Elements are queued in order until one is refused: a:1 stays in the queue and a:3 is not
  // reached. A table is a valid target by itself but not inside an array.
  EXPECT_EQ(ingest(Kind::Delete, array({Value(thing("a", 1)), table("person"), Value(thing("a", 3))})),
            "Thing(a:1) | error InvalidStatementTarget: Can not execute statement using value 'person'");
  // The id here is text, not a record id, and the refusal shows the whole object rather than its
  // id.
  const Value no_id = object_with_id(Value(sql::Strand{"x"}));
  EXPECT_EQ(ingest(Kind::Update, no_id),
            " | error InvalidStatementTarget: Can not execute statement using value '" + sql::display(no_id) + "'");
  const Value empty{sql::Object{}};
  EXPECT_EQ(ingest(Kind::Update, empty),
            " | error InvalidStatementTarget: Can not execute statement using value '" + sql::display(empty) + "'");
  // Arrays are not opened recursively: an empty array is accepted as a target but refused as an
  // element.
  EXPECT_EQ(ingest(Kind::Update, array({array({})})),
            " | error InvalidStatementTarget: Can not execute statement using value '[]'");
}

}  // namespace engine_dbs_iterator_ingest_test
}  // namespace tolvane::dbs
