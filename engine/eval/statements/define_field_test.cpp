// DEFINE FIELD and DEFINE EVENT: the keys and records they write, the element definitions of list
// types, the parents created on demand, and the failures of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/text/display.h"
#include "testing/pipeline_fixture.h"

namespace tolvane::test {
namespace engine_eval_statements_define_field_test {

// Runs DEFINE FIELD and DEFINE EVENT text through the fixture's `last`, then checks what reached
// the transaction `txn_`, which the statements and the helpers share. The two readers empty the
// definition cache before listing, so they report stored records and not a list cached earlier;
// whole definitions are compared with the same text parsed directly. Each helper gives its lock
// back on return, as a DEFINE has to claim the transaction itself. Changing `opt_` or replacing
// `txn_` affects the statements that follow in the test.
class DefineFieldTest : public PipelineTest {
 protected:
  // The table's field definitions as stored: "key text: kind" (kind "-" when none), in key order.
  std::vector<std::string> fields(std::string_view tb = "person") {
    auto g = txn_->lock();
    kvs::transaction_cache_clear(*g);
    std::vector<std::string> out;
    for (const auto& d : *kvs::catalogue::list<kvs::def::Field>(*g, "test", "test", tb).value()) {
      out.push_back(sql::display(d.name) + ": " + (d.kind ? sql::display(*d.kind) : "-"));
    }
    return out;
  }
  sql::DefineFieldStatement field(std::string_view fd) {
    auto g = txn_->lock();
    kvs::transaction_cache_clear(*g);
    for (const auto& d : *kvs::catalogue::list<kvs::def::Field>(*g, "test", "test", "person").value()) {
      if (sql::display(d.name) == fd) return d;
    }
    ADD_FAILURE() << "no field " << fd;
    return {};
  }
  sql::DefineFieldStatement parsed(std::string_view text) {
    auto q = syn::parse_query(text);
    return std::get<sql::DefineFieldStatement>(
        std::get<sql::DefineStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0))));
  }
  bool has_key(const kvs::Key& k) { return txn_->lock()->get(k).value().has_value(); }
};

using Fields = std::vector<std::string>;

TEST_F(DefineFieldTest, TheKeyIsThePathsText) {
  ASSERT_EQ(last("DEFINE FIELD address.city ON person TYPE string; DEFINE FIELD `my name` ON person;"
                 "DEFINE FIELD `123` ON person; DEFINE FIELD a.*.b ON person"),
            "NONE");
  // Key order is the byte order of the text: a backtick (0x60) sorts before 'a' (0x61), and in the
  // last two '[' (0x5B) sorts before 'd' (0x64). The path a.*.b is stored as a[*].b.
  EXPECT_EQ(fields(), (Fields{"`123`: -", "`my name`: -", "a[*].b: -", "address.city: string"}));
  // The length is given because the text holds zero bytes, at which a plain C string would end: 21
  // bytes up to the table's terminator, 3 for !fd, 12 for the path and 1 for its own terminator.
  const std::string key("/*test\0*test\0*person\0!fdaddress.city\0", 37);
  EXPECT_TRUE(has_key(kvs::Key(key.begin(), key.end())));
  EXPECT_EQ(field("address.city"), parsed("DEFINE FIELD address.city ON person TYPE string"));
}

TEST_F(DefineFieldTest, ListTypesDefineTheirElements) {
  struct ElementCase {
    const char* type;
    Fields stored;
  };
  // array<array<int>> takes two turns of the element loop: x[*] gets array<int>, x[*][*] gets int,
  // and int has no inner kind. An option around the list is looked through, while one inside it
  // stays part of the element's kind.
  const ElementCase cases[] = {
      {"string", {"x: string"}},
      {"record<cam>", {"x: record<cam>"}},
      {"array<string>", {"x: array<string>", "x[*]: string"}},
      {"set<int, 3>", {"x: set<int, 3>", "x[*]: int"}},
      {"array<array<int>>", {"x: array<array<int>>", "x[*]: array<int>", "x[*][*]: int"}},
      {"option<array<int>>", {"x: option<array<int>>", "x[*]: int"}},
      {"array<option<int>>", {"x: array<option<int>>", "x[*]: option<int>"}},
      {"array<int> | string", {"x: array<int> | string", "x[*]: int"}},
      {"string | int", {"x: string | int"}},
  };
  int n = 0;
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case has its own table, since element definitions outlive a change of the field's type
    // and would show up in the next case.
    const std::string tb = "t" + std::to_string(n++);
    ASSERT_EQ(last("DEFINE FIELD x ON " + tb + " TYPE " + c.type), "NONE");
    EXPECT_EQ(fields(tb), c.stored);
  }
}

TEST_F(DefineFieldTest, AFreshElementTakesTheFlagAndFullPermissions) {
  ASSERT_EQ(last("DEFINE FIELD tags ON person FLEXIBLE TYPE array<object> VALUE $value ASSERT $value != NONE "
                 "DEFAULT [] PERMISSIONS NONE COMMENT 'list'"),
            "NONE");
  // Comparing the whole definition also shows that VALUE, ASSERT, DEFAULT, COMMENT and the field's
  // PERMISSIONS NONE were not copied to the element.
  EXPECT_EQ(field("tags[*]"), parsed("DEFINE FIELD tags[*] ON person FLEXIBLE TYPE object PERMISSIONS FULL"));
}

TEST_F(DefineFieldTest, AStoredElementKeepsAllButItsKind) {
  // x.* parses to the same path as x[*], so the array's definition finds it as the base and only
  // replaces string with int.
  ASSERT_EQ(last("DEFINE FIELD x.* ON person FLEXIBLE TYPE string VALUE $value ASSERT $value != NONE "
                 "PERMISSIONS FOR select NONE COMMENT 'kept'; DEFINE FIELD x ON person TYPE array<int>"),
            "NONE");
  EXPECT_EQ(field("x[*]"), parsed("DEFINE FIELD x.* ON person FLEXIBLE TYPE int VALUE $value ASSERT $value != NONE "
                                  "PERMISSIONS FOR select NONE COMMENT 'kept'"));
  // A type without elements later leaves the element definition in place.
  ASSERT_EQ(last("DEFINE FIELD x ON person TYPE string"), "NONE");
  EXPECT_EQ(fields(), (Fields{"x: string", "x[*]: int"}));
}

TEST_F(DefineFieldTest, AnUnreadableFieldListFailsAListType) {
  const std::string damaged("/*test\0*test\0*person\0!fdbroken\0", 31);
  put_raw(kvs::Key(damaged.begin(), damaged.end()), kvs::Val{0xFF});
  // A type without elements reads no list and is stored.
  EXPECT_EQ(last("DEFINE FIELD a ON person TYPE int"), "NONE");
  // array<int> has to look for a stored x[*], so it lists the table's fields and fails on the
  // damaged record before anything of x is written.
  const std::string answer = last("DEFINE FIELD x ON person TYPE array<int>");
  EXPECT_TRUE(answer.starts_with("Versioned error: ")) << answer;
  auto g = txn_->lock();
  const std::string x("/*test\0*test\0*person\0!fdx\0", 26);
  EXPECT_FALSE(g->get(kvs::Key(x.begin(), x.end())).value().has_value());
}

TEST_F(DefineFieldTest, DefiningAgainReplacesTheDefinition) {
  ASSERT_EQ(last("DEFINE FIELD a ON person TYPE int ASSERT $value > 1; DEFINE FIELD a ON person DEFAULT 2"), "NONE");
  EXPECT_EQ(field("a"), parsed("DEFINE FIELD a ON person DEFAULT 2"));
}

TEST_F(DefineFieldTest, RecordsWrittenLaterInTheTransactionSeeTheField) {
  ASSERT_EQ(last("CREATE person:1 SET age = 'x'"), "[{ age: 'x', id: person:1 }]");  // caches the empty list
  // The claim empties the cached list, so the second CREATE reads it anew. A list type reads the
  // list again during its own DEFINE, which is why define_field drops it once more at the end.
  EXPECT_EQ(last("DEFINE FIELD age ON person TYPE int; CREATE person:2 SET age = 'x'"),
            "Found 'x' for field `age`, with record `person:2`, but expected a int");
}

TEST_F(DefineFieldTest, ParentsAreCreatedOnDemandUnlessStrict) {
  ASSERT_EQ(last("DEFINE FIELD a ON person"), "NONE");
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Namespace>(*txn_->lock(), "test").has_value());
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Database>(*txn_->lock(), "test", "test").has_value());
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", "person").has_value());
  opt_.set_strict(true);
  // The namespace and database exist from the first DEFINE, so strict mode gets as far as the
  // table. That check comes before the element step, so no a[*] is left under cam.
  EXPECT_EQ(last("DEFINE FIELD a ON cam TYPE array<int>"), "The table 'cam' does not exist");
  EXPECT_EQ(last("DEFINE EVENT e ON cam WHEN true THEN NONE"), "The table 'cam' does not exist");
  EXPECT_EQ(fields("cam"), Fields{});
}

TEST_F(DefineFieldTest, FailuresOfTheFirstSteps) {
  {
    const dbs::Options kept = opt_;
    // The rights are kept, so the refusal comes from the missing namespace.
    opt_ = dbs::Options().with_auth(kept.auth());
    EXPECT_EQ(last("DEFINE FIELD a ON person"), "Specify a namespace to use");
    EXPECT_EQ(last("DEFINE EVENT e ON person WHEN true THEN NONE"), "Specify a namespace to use");
    opt_ = kept;
  }
  as(iam::Level::Root{}, {iam::Role::Viewer});
  EXPECT_EQ(last("DEFINE FIELD a ON person"), "IAM error: Not enough permissions to perform this action");
  EXPECT_EQ(last("DEFINE EVENT e ON person WHEN true THEN NONE"),
            "IAM error: Not enough permissions to perform this action");
  as(iam::Level::Root{}, {iam::Role::Owner});
  define_table("DEFINE TABLE person");
  ASSERT_TRUE(txn_->lock()->commit().has_value());
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  EXPECT_EQ(last("DEFINE FIELD a ON person TYPE array<int>"), "Couldn't write to a read only transaction");
  EXPECT_EQ(last("DEFINE EVENT e ON person WHEN true THEN NONE"), "Couldn't write to a read only transaction");
}

TEST_F(DefineFieldTest, EventsAreStoredAsWrittenUnderTheirTable) {
  // The actions would create a record or throw if they ran; the answer NONE shows that defining
  // runs neither.
  const std::string text = "DEFINE EVENT e ON person WHEN $after.missing THEN (CREATE log), { THROW 'later' } COMMENT 'x'";
  ASSERT_EQ(last(text), "NONE");
  auto q = syn::parse_query(text);
  const auto& expected = std::get<sql::DefineEventStatement>(
      std::get<sql::DefineStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0))));
  const std::string key("/*test\0*test\0*person\0!eve\0", 26);
  const kvs::Val stored = txn_->lock()->get(kvs::Key(key.begin(), key.end())).value().value();
  EXPECT_EQ(stored, sql::stored::event_definition_to_bytes(expected).value());
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", "person").has_value());
  ASSERT_EQ(last("DEFINE EVENT e ON person WHEN false THEN NONE"), "NONE");
  auto g = txn_->lock();
  // The cache needs no clearing here: the second DEFINE emptied it and lists no events itself. The
  // same name gives the same key, so one event is left.
  const auto events = kvs::catalogue::list<kvs::def::Event>(*g, "test", "test", "person").value();
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(sql::display(events->front().when), "false");
}

}  // namespace engine_eval_statements_define_field_test
}  // namespace tolvane::test
