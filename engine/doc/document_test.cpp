/*
 * Takes single records through the document pipeline and compares what the statement answers with
 * what is left in the store. The usual path is a stored value read into a ProcessedRecord, a
 * parsed statement, and Document::process over both; some tests build a Document themselves to
 * call one step or one definition lookup. The fixture's options, context and transaction are
 * shared by all these calls, so consecutive statements of a test see each other's writes. Schema
 * definitions go to the store past the transaction's cache, so they must be written before the
 * first lookup or followed by clearing the cache. The last test runs whole queries on a store of
 * its own instead.
 */
#include "engine/doc/document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/err/within_memory.h"
#include "engine/dbs/processor_reads.h"
#include "engine/key/database.h"
#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"
#include "testing/query_store.h"

namespace tolvane::doc {
namespace engine_doc_document_test {

using sql::Value;
using test::thing;

// Answers the first statement of the text. S must be the kind that statement really has, because
// std::get throws on any other alternative.
template <class S>
S parse(std::string_view text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().to_string());
  return std::get<S>(q->value.statements.at(0));
}

// A literal value, as RETURN reads it.
Value literal(std::string_view text) { return parse<sql::OutputStatement>("RETURN " + std::string(text)).what; }

std::shared_ptr<const iam::Auth> auth_at(iam::Level level, std::vector<iam::Role> roles) {
  iam::Auth a;
  a.actor.res = iam::Resource{"ann", iam::ResourceKind::Actor, std::move(level)};
  a.actor.roles = std::move(roles);
  return std::make_shared<const iam::Auth>(std::move(a));
}

// An outcome as text: the value's display, or the error's name and text.
std::string text(const Result<Value>& r) {
  // A record that yields the value NONE reads "NONE", while one dropped from the output reads
  // "Ignore: ...". The tests below depend on telling the two apart.
  if (r) return sql::display(*r);
  return std::string(r.error().name()) + ": " + r.error().to_string();
}

// Fixture that starts each test as an owner at root level, a session whose table and field
// permissions are not judged. A test about permissions first writes its schema and records and
// then switches to a record user.
class DocumentTest : public test::IterationTest {
 protected:
  void SetUp() override {
    // The base runs first because as() rebuilds whatever options it finds in opt_; in the other
    // order the base could overwrite the authentication set here.
    IterationTest::SetUp();
    as(iam::Level::Root{}, {iam::Role::Owner});
  }
  void as(iam::Level level, std::vector<iam::Role> roles) {
    // Replaces the authentication and carries the remaining options over, so the selected
    // namespace and database stay the same when a test changes its session.
    opt_ = std::move(opt_).with_auth(auth_at(std::move(level), std::move(roles)));
  }
  // A scope-level actor without roles, which is judged by table and field permissions. The
  // arguments say where the actor belongs, not what is selected: with "other" the session works
  // outside its own scope and is refused.
  void as_record_user(std::string ns = "test", std::string db = "test") {
    as(iam::Level::Scope{std::move(ns), std::move(db), "web"}, {});
  }

  // The record as the iterator hands it over: its stored value (NONE when absent) and its id.
  dbs::ProcessedRecord record(const sql::Thing& t) {
    // The store is read at this call. A record built before a later put or statement still holds
    // the older value, so build it right before it is used.
    return dbs::ProcessedRecord::of(dbs::read_record(opt_, *txn_, t.tb, t.id).value(), t);
  }
  template <class S>
  Result<Value> run(const S& stm, dbs::ProcessedRecord rec) {
    // The document consumes the record, so a second run needs a newly built one.
    return Document::process(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm), std::move(rec));
  }
  template <class S>
  std::string run_text(std::string_view query, const sql::Thing& t) {
    // Reads the record again for each query, which is why a row of run_text calls behaves like
    // consecutive statements on the same record.
    const S stm = parse<S>(query);
    return text(run(stm, record(t)));
  }
  // Displays what the store holds, NONE for an absent record. Object keys come out in sorted
  // order, whatever order a clause set them in, and the "__" marker that statement answers leave
  // out is visible here.
  std::string stored(const sql::Thing& t) { return sql::display(dbs::read_record(opt_, *txn_, t.tb, t.id).value()); }
  bool has_key(const kvs::Key& k) { return txn_->lock()->get(k).value().has_value(); }
  bool table_defined(std::string_view tb) { return kvs::catalogue::get<kvs::def::Table>(*txn_->lock(), "test", "test", tb).has_value(); }

  // DEFINE TABLE / DEFINE FIELD written straight to the store, as the schema statements would.
  void define_table(std::string_view query) {
    // The parsed statement is a variant of DEFINE kinds, hence the second std::get. Nothing is
    // cleared from the cache here, so a table definition already looked up in this transaction
    // stays in force after this write.
    auto def = std::get<sql::DefineTableStatement>(parse<sql::DefineStatement>(query));
    put_raw(key::DatabaseTable{"test", "test", def.name.value}.encode().value(),
            sql::stored::table_definition_to_bytes(def).value());
  }
  void define_field(std::string_view query) {
    auto def = std::get<sql::DefineFieldStatement>(parse<sql::DefineStatement>(query));
    // The displayed field name is the last part of the key, so field definitions are listed in the
    // order of their names and not in the order they were written.
    const std::string fd = sql::display(def.name);
    put_raw(key::TableField{"test", "test", def.what.value, fd}.encode().value(),
            sql::stored::field_definition_to_bytes(def).value());
  }
  void put_value(const sql::Thing& t, std::string_view text) {
    put(t, literal(text));
  }
  // Ends the writable transaction and continues in a read-only one over what it wrote.
  void reopen_read_only() {
    {
      // The guard has its own block so that the lock is released before txn_ is replaced below and
      // the old transaction can go. A failed ASSERT leaves this helper, not the test that called
      // it.
      auto g = txn_->lock();
      ASSERT_TRUE(g->commit().has_value());
    }
    txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, false).value());
  }
};

// ---- definitions of the record's table ----

TEST_F(DocumentTest, MissingTableIsCreatedOnceWithNoPermissionsAndThenCached) {
  // The record needs a name of its own: the document borrows its value, id and key, so it has to
  // live as long as the document does.
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  // Nothing is defined yet, so the lookup answers TbNotFound and table_def goes on to create
  // namespace, database and table in that order, the owner having the right to edit tables.
  auto first = doc.table_def(opt_, *txn_);
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  EXPECT_EQ((*first)->name.value, "person");
  EXPECT_FALSE((*first)->full);
  // The permissions of a table created this way: none for select, create, update and delete. A
  // record user therefore gets nothing from it until the table is defined explicitly.
  EXPECT_EQ((*first)->permissions, (sql::Permissions{sql::Permission::None{}, sql::Permission::None{},
                                                      sql::Permission::None{}, sql::Permission::None{}}));
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Namespace>(*txn_->lock(), "test").has_value());
  EXPECT_TRUE(kvs::catalogue::get<kvs::def::Database>(*txn_->lock(), "test", "test").has_value());
  auto second = doc.table_def(opt_, *txn_);
  auto third = doc.table_def(opt_, *txn_);
  ASSERT_TRUE(second && third);
  // The second and third answers are compared, not the first, which came from the call that made
  // the table. What counts is that later lookups share one object.
  EXPECT_EQ(second->get(), third->get());  // read back once, then shared from the cache
}

// A document looks its table up once and answers the same handle while the transaction's cache
// changes nothing; after the cache changed (a DEFINE clears it before it writes) it answers what
// the cache answers then. Each step's answer is the one the cache itself gives.
TEST_F(DocumentTest, TheTableIsAnsweredAsTheCacheAnswersItAcrossSteps) {
  define_table("DEFINE TABLE person SCHEMAFULL");
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  // Asks the cache without going through the document, which gives the comparisons below an
  // independent answer.
  const auto from_cache = [&] {
    return kvs::catalogue::get_cached<kvs::def::Table>(*txn_->lock(), "test", "test", "person").value();
  };
  const auto first = doc.table_def(opt_, *txn_).value();
  EXPECT_TRUE(first->full);
  EXPECT_EQ(doc.table_def(opt_, *txn_).value().get(), first.get());
  EXPECT_EQ(doc.cached_table(*txn_->lock(), "test", "test").value().get(), first.get());
  EXPECT_EQ(from_cache().get(), first.get());

  // Written without touching the cache: the cache still answers the earlier definition, and so
  // does the document.
  define_table("DEFINE TABLE person SCHEMALESS");
  // The store now says schemaless, but `full` still reads true, because the raw write did not
  // touch the cache entry made by the first lookup.
  EXPECT_TRUE(from_cache()->full);
  EXPECT_EQ(doc.table_def(opt_, *txn_).value().get(), first.get());

  // A way to make the cache lose the table, with the name shown when a check fails.
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"clear", [&] { kvs::transaction_cache_clear(*txn_->lock()); }},
      {"remove", [&] {
         // The guard ends with the lambda, before table_def takes the lock itself. The key must be
         // encoded just as define_table encodes it, or the entry to remove would not be found.
         auto g = txn_->lock();
         (void)kvs::tx_cache_remove(g->cache(), key::DatabaseTable{"test", "test", "person"}.encode().value());
       }},
  };
  // `full` is what the store holds when a case begins. Before "clear" it is false, from the
  // schemaless write above; that case then writes SCHEMAFULL, so "remove" must read back true.
  // Alternating the definition shows that the lookup really went to the store again instead of
  // repeating the old answer.
  bool full = false;
  for (const Case& c : cases) {
    c.change();
    const auto now = doc.table_def(opt_, *txn_).value();
    EXPECT_EQ(now->full, full) << c.what;
    EXPECT_EQ(now.get(), from_cache().get()) << c.what;
    EXPECT_EQ(doc.table_def(opt_, *txn_).value().get(), now.get()) << c.what;
    define_table(full ? "DEFINE TABLE person SCHEMALESS" : "DEFINE TABLE person SCHEMAFULL");
    full = !full;
  }
  // Another database's table of the same name is not the kept one.
  EXPECT_FALSE(doc.cached_table(*txn_->lock(), "test", "other").has_value());
}

// With strict set, ensure_cached refuses instead of creating. The namespace is asked for first, so
// its name is in the error although database and table are missing as well.
TEST_F(DocumentTest, StrictModeNamesTheFirstMissingLevel) {
  opt_.set_strict(true);
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  auto r = doc.table_def(opt_, *txn_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The namespace 'test' does not exist");
  EXPECT_FALSE(table_defined("person"));
}

TEST_F(DocumentTest, CallerWhoMayNotEditTablesCreatesNothing) {
  for (bool strict : {false, true}) {
    // A default Auth has neither a level that helps nor a role, so the edit check refuses it.
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>());  // anonymous, auth enforced
    opt_.set_strict(strict);
    dbs::ProcessedRecord rec = record(thing("person", 1));
    Document doc(rec);
    auto r = doc.table_def(opt_, *txn_);
    ASSERT_FALSE(r.has_value());
    // The right to edit is checked before the levels are ensured. That is why strict mode also
    // answers IamError here and not the missing namespace.
    EXPECT_EQ(r.error().name(), "IamError") << strict;
    EXPECT_FALSE(table_defined("person"));
  }
}

// Looking up a missing table is no write and succeeds in finding nothing; the error comes from the
// creation that follows, after the owner has passed the edit check.
TEST_F(DocumentTest, MissingTableInReadOnlyTransactionIsTxReadonly) {
  reopen_read_only();
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  auto r = doc.table_def(opt_, *txn_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Couldn't write to a read only transaction");
}

TEST_F(DocumentTest, FieldListsAreReadOnceInKeyOrder) {
  // Written b before a, so that the check on the first element proves the order of the keys and
  // not the order of writing.
  define_field("DEFINE FIELD b ON person");
  define_field("DEFINE FIELD a ON person");
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  auto first = doc.field_defs(opt_, *txn_);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ((*first)->size(), 2u);
  EXPECT_EQ(sql::display((**first)[0].name), "a");
  define_field("DEFINE FIELD c ON person");  // written later: the cached list stays as it was
  auto second = doc.field_defs(opt_, *txn_);
  // The same handle, so the list was not read a second time; had it been, it would hold c as well.
  EXPECT_EQ(first->get(), second->get());
  auto none = doc.index_defs(opt_, *txn_);
  ASSERT_TRUE(none.has_value());
  // A table without indexes gives an empty list, not a null handle, and callers can iterate over
  // it directly.
  EXPECT_TRUE((*none)->empty());
}

// The table's listings come as one set while the transaction shares its store's definitions, and
// answer as the listings do before and after that sharing ends.
TEST_F(DocumentTest, TheTablesListingsAnswerAsTheCatalogueListsThem) {
  define_field("DEFINE FIELD a ON person");
  {
    auto g = txn_->lock();
    // The field is committed and a new transaction begun, because a transaction that has itself
    // written a definition no longer shares the store's definitions, and table_lists would answer
    // nothing.
    ASSERT_TRUE(g->commit().has_value());
  }
  // Writable, since a definition is written further down to end the sharing.
  txn_ = kvs::Transaction::enclose(kvs::Transaction::begin(db_, true).value());
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  // The catalogue's own listing, which takes no part in what the document does and so serves as
  // the reference.
  const auto listed = [&] { return kvs::catalogue::list<kvs::def::Field>(*txn_->lock(), "test", "test", "person").value(); };
  const auto fields = doc.field_defs(opt_, *txn_).value();
  ASSERT_EQ(fields->size(), 1u);
  EXPECT_EQ(*fields, *listed());
  EXPECT_TRUE(doc.table_lists(*txn_->lock(), "test", "test").has_value());
  // Another database's set is not the kept one.
  const auto other = doc.table_lists(*txn_->lock(), "test", "other");
  // A database without this table still gives a set, with empty lists. An absent set means
  // something else: the document has no record id, or the sharing is over.
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE((*other)->fields->empty());
  EXPECT_EQ(doc.field_defs(opt_, *txn_).value().get(), fields.get());
  EXPECT_TRUE(doc.index_defs(opt_, *txn_).value()->empty());
  EXPECT_TRUE(doc.foreign_table_defs(opt_, *txn_).value()->empty());
  EXPECT_TRUE(doc.live_queries(opt_, *txn_).value()->empty());
  // A definition written in the transaction ends the sharing: the lists answered stay, as a
  // listing cached before the write stays, until the cache is cleared.
  define_field("DEFINE FIELD c ON person");
  // The write of field c ended the sharing. From here on field_defs hands an absent set to
  // list_of_table, which has to answer from the listing alone.
  EXPECT_FALSE(doc.table_lists(*txn_->lock(), "test", "test").has_value());
  EXPECT_EQ(doc.field_defs(opt_, *txn_).value().get(), fields.get());
  EXPECT_EQ(listed().get(), fields.get());
  kvs::transaction_cache_clear(*txn_->lock());
  const auto after = doc.field_defs(opt_, *txn_).value();
  // Clearing the cache is what makes field c visible: the two fields are now a and c.
  ASSERT_EQ(after->size(), 2u);
  EXPECT_EQ(*after, *listed());
}

// ---- CREATE ----

// changed() against the whole walk's equality, over random pairs of records whose fields are
// numbers of each kind, texts, booleans, nested values or missing: the shortcut for a plain top
// field that differs must answer as the walk does.
TEST_F(DocumentTest, ChangedAnswersAsTheWalkOverRandomPairsOfRecords) {
  // Chosen to meet each branch of the shortcut: numbers of three kinds, texts that look like
  // numbers, booleans, and kinds it does not compare. For { a: 1 } against { a: 1.0 } it sees two
  // objects and answers false, which leaves the decision to the walk.
  const std::vector<const char*> values = {"1",     "1.0",   "1dec", "2",         "'1'",  "'a'", "true",
                                           "false", "NULL",  "[1]",  "{ a: 1 }",  "{ a: 1.0 }", "t:1"};
  const std::vector<const char*> fields = {"n", "s", "x"};
  // A fixed seed, so a pair that fails comes up again on the next run with the same standard
  // library.
  std::mt19937_64 rng(20261229);
  const auto draw = [&] {
    std::string out = "{ id: t:1";
    for (const char* f : fields) {
      // The upper bound is inclusive. With 13 values the draw is 0 to 13, and 13 leaves the field
      // out, so pairs where just one side has a field occur too.
      const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, values.size())(rng);
      if (pick < values.size()) out += std::string(", ") + f + ": " + values[pick];
    }
    return out + " }";
  };
  const sql::Thing t{"t", sql::Id(std::int64_t{1})};
  for (int i = 0; i < 400; ++i) {
    const std::string before = draw();
    const std::string after = draw();
    auto rec = dbs::ProcessedRecord::of(literal(before), t);
    Document doc(rec);
    const Value changed_to = literal(after);
    // set_value gives the current version a new stamp, so changed() cannot reuse an earlier
    // answer. `initial` still views the value in `rec`.
    doc.current.set_value(changed_to);
    // Expected is the plain inequality of the two values, worked out without the shortcut.
    EXPECT_EQ(doc.changed(), !(doc.initial.value() == changed_to)) << before << " -> " << after;
  }
}

// The statement has no data clause, so the id in the stored record comes from the pipeline itself.
TEST_F(DocumentTest, CreateWithoutDataStoresOnlyTheId) {
  EXPECT_EQ(run_text<sql::CreateStatement>("CREATE person:1", thing("person", 1)), "{ id: person:1 }");
  EXPECT_EQ(stored(thing("person", 1)), "{ id: person:1 }");
}

// The record was read with a stored value and is therefore not new. CREATE refuses it, and the
// stored value of a stays 1.
TEST_F(DocumentTest, CreateOfAStoredRecordIsRecordExistsAndKeepsIt) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  EXPECT_EQ(run_text<sql::CreateStatement>("CREATE person:1 SET a = 2", thing("person", 1)),
            "RecordExists: Database record `person:1` already exists");
  EXPECT_EQ(stored(thing("person", 1)), "{ a: 1, id: person:1 }");
}

TEST_F(DocumentTest, CreateIntoADropTableStoresNothing) {
  define_table("DEFINE TABLE person DROP");
  // The answer is the record as it would have been, even though a DROP table keeps none of it. The
  // empty store can be seen only through stored().
  EXPECT_EQ(run_text<sql::CreateStatement>("CREATE person:1 SET a = 1", thing("person", 1)), "{ a: 1, id: person:1 }");
  EXPECT_EQ(stored(thing("person", 1)), "NONE");
}

// ---- data clauses (through UPDATE, whose sequence runs them on the stored record) ----

struct ClauseCase {
  const char* initial;  // stored value of person:1, or nullptr for none
  const char* clause;
  const char* expected;  // stored value afterwards, or the error
};

// Each row runs one clause on person:1. Rows that set, unset, merge or replace `id` show that the
// record keeps the id it was produced under.
TEST_F(DocumentTest, DataClauses) {
  // Cases to know before changing a clause: NONE removes a field while NULL is stored; MERGE goes
  // into nested objects, but an empty object empties the field and an array replaces the old one.
  // Patch operations run in order: from b: [], adding 1 at a.b.0 gives [1], and "-" then appends 2
  // to give [1, 2]. In a pointer "~1" stands for "/", so /c~1d sets the key "c/d".
  const ClauseCase cases[] = {
      {nullptr, "SET a = 1, b = a + 1", "{ a: 1, b: 2, id: person:1 }"},
      {"{ a: 1, b: 2 }", "SET a = NONE", "{ b: 2, id: person:1 }"},
      {"{ a: 1 }", "SET a = NULL", "{ a: NULL, id: person:1 }"},
      {"{ a: 1 }", "UNSET z", "{ a: 1, id: person:1 }"},
      {"{ a: 1 }", "UNSET a", "{ id: person:1 }"},
      {"{ a: 1 }", "SET id = other:2", "{ a: 1, id: person:1 }"},
      {"{ a: 1 }", "UNSET id", "{ a: 1, id: person:1 }"},
      {"{ a: 1 }", "CONTENT { x: 1, id: other:9 }", "{ id: person:1, x: 1 }"},
      {"{ a: 1 }", "REPLACE {}", "{ id: person:1 }"},
      {"{ a: 1 }", "CONTENT 5", "InvalidContent: Can not use 5 in a CONTENT clause"},
      {"{ a: 1 }", "REPLACE 5", "InvalidContent: Can not use 5 in a CONTENT clause"},
      {"{ a: 1 }", "MERGE 5", "InvalidMerge: Can not use 5 in a MERGE clause"},
      {"{ a: 1, b: { d: 2 } }", "MERGE { a: NONE, b: { c: 1 } }", "{ b: { c: 1, d: 2 }, id: person:1 }"},
      {"{ b: { d: 2 } }", "MERGE { b: {} }", "{ b: {  }, id: person:1 }"},
      {"{ tags: [1, 2] }", "MERGE { tags: [1] }", "{ id: person:1, tags: [1] }"},
      {"{ a: 1 }", "MERGE { id: other:1 }", "{ a: 1, id: person:1 }"},
      {"{ a: 1 }", "PATCH { a: 2 }",
       "InvalidPatch: The JSON Patch contains invalid operations. Operations must be an array"},
      {"{ a: 1 }", "PATCH [{ op: 'replace', path: '/a', value: 5 }]", "{ a: 5, id: person:1 }"},
      // A pointer names keys holding "." or "/" as they are.
      {"{ 'a.b': 1, a: { b: 1 } }", "PATCH [{ op: 'replace', path: '/a.b', value: 5 }, { op: 'add', path: '/c~1d', value: 0 }]",
       "{ a: { b: 1 }, \"a.b\": 5, \"c/d\": 0, id: person:1 }"},
      // Without the leading "/" the path is dotted; "-" appends; a position past the end is refused.
      {"{ a: { b: [] } }", "PATCH [{ op: 'add', path: 'a.b.0', value: 1 }, { op: 'add', path: '/a/b/-', value: 2 }]",
       "{ a: { b: [1, 2] }, id: person:1 }"},
      {"{ b: [1, 2] }", "PATCH [{ op: 'add', path: '/b/9', value: 3 }]",
       "InvalidPatch: The JSON Patch contains invalid operations. '/b/9' is past the end of an array of length 2"},
      {nullptr, "SET n += 1", "{ id: person:1, n: 1 }"},
      {nullptr, "SET n -= 1", "{ id: person:1, n: -1 }"},
      {nullptr, "SET tags += 'x'", "{ id: person:1, tags: ['x'] }"},
      {"{ tags: ['x'] }", "SET tags +?= 'x'", "{ id: person:1, tags: ['x'] }"},
      {"{ s: 't' }", "SET s += 1", "{ id: person:1, s: 't' }"},
  };
  // All rows use one record in one transaction, so each has to set the starting state itself, or
  // it would continue from the result of the row before.
  for (const auto& c : cases) {
    if (c.initial != nullptr) {
      put_value(thing("person", 1), c.initial);
    } else {
      // Removes the record's key directly so that no DELETE pipeline is involved. The guard ends
      // with this branch, before the statement needs the lock.
      auto g = txn_->lock();
      ASSERT_TRUE(g->del(key::thing_key_new("test", "test", "person", sql::Id{std::int64_t{1}}).encode().value()));
    }
    const std::string query = std::string("UPDATE person:1 ") + c.clause;
    const std::string out = run_text<sql::UpdateStatement>(query, thing("person", 1));
    // An expected record is checked in the store, an expected error in the answer.
    if (c.expected[0] == '{') EXPECT_EQ(stored(thing("person", 1)), c.expected) << c.clause << " -> " << out;
    else EXPECT_EQ(out, c.expected) << c.clause;
  }
}

TEST_F(DocumentTest, FailingAssignmentKeepsTheEarlierOnesAndStopsTheRecord) {
  put_value(thing("person", 1), "{ id: person:1 }");
  // fn::missing is not defined, so the third assignment fails after two have been applied; d shows
  // that nothing after the failure runs.
  const auto stm = parse<sql::UpdateStatement>("UPDATE person:1 SET a = 1, b = 2, c = fn::missing(), d = 4");
  dbs::ProcessedRecord rec = record(thing("person", 1));
  Document doc(rec);
  // The step is called directly because process would answer only the error, and the half-changed
  // record could not be looked at.
  auto r = doc.alter(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm));
  ASSERT_FALSE(r.has_value());
  // a and b were already written into `current`. `initial` is untouched because the first write
  // gave `current` its own copy of the borrowed value.
  EXPECT_EQ(sql::display(doc.current.value()), "{ a: 1, b: 2, id: person:1 }");
  EXPECT_EQ(sql::display(doc.initial.value()), "{ id: person:1 }");
  // and the sequence writes nothing
  EXPECT_FALSE(run(stm, record(thing("person", 1))).has_value());
  EXPECT_EQ(stored(thing("person", 1)), "{ id: person:1 }");
}

// ---- UPDATE: condition, unchanged records ----

TEST_F(DocumentTest, UpdateWhereNotTruthySkipsTheRecordSilently) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  // run_text calls the document without an iterator, so the skipped record shows up as the Ignore
  // error that the iterator would drop.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET b = 1 WHERE a = 2", thing("person", 1)),
            "Ignore: Conditional clause is not truthy");
  EXPECT_EQ(stored(thing("person", 1)), "{ a: 1, id: person:1 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET b = 1 WHERE a = 1", thing("person", 1)),
            "{ a: 1, b: 1, id: person:1 }");
}

TEST_F(DocumentTest, UnchangedRecordIsNotWrittenAndNoTableIsLookedUp) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  // Commits the record written above, then makes each write an error. Success of the next
  // statement thus proves that nothing was written.
  reopen_read_only();  // any write, and creating the missing table, would fail here
  // Setting a to the value it already has leaves both versions equal, so changed() is false and
  // the statement still answers the record.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 1", thing("person", 1)), "{ a: 1, id: person:1 }");
  // The same statement with a different value does have something to store and fails, which shows
  // that the transaction is indeed read-only.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 2", thing("person", 1)),
            "TxReadonly: Couldn't write to a read only transaction");
}

TEST_F(DocumentTest, UpdateOfAMissingRecordCreatesIt) {
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 1", thing("person", 1)), "{ a: 1, id: person:1 }");
  EXPECT_EQ(stored(thing("person", 1)), "{ a: 1, id: person:1 }");
}

// ---- permissions ----

TEST_F(DocumentTest, RecordUserIsJudgedByTheTableClauses) {
  // The four clauses differ on purpose, so that a result tells which one was applied. post:1 meets
  // both the update and the delete condition, post:2 meets neither.
  define_table("DEFINE TABLE post PERMISSIONS FOR select NONE, FOR create FULL, FOR update WHERE published = true, FOR delete WHERE a = 1");
  put_value(thing("post", 1), "{ id: post:1, published: true, a: 1 }");
  put_value(thing("post", 2), "{ id: post:2, published: false, a: 2 }");
  as_record_user();
  // select NONE: no row, no error
  EXPECT_EQ(run_text<sql::SelectStatement>("SELECT * FROM post:1", thing("post", 1)),
            "Ignore: Conditional clause is not truthy");
  // the first check passes on the stored record, the second refuses the changed one
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:1 SET published = false", thing("post", 1)),
            "Ignore: Conditional clause is not truthy");
  // published is still true: a refusal by the second check comes before anything is stored.
  EXPECT_EQ(stored(thing("post", 1)), "{ a: 1, id: post:1, published: true }");
  // the update stands, but a record the user may not select is answered with nothing
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:1 SET b = 1", thing("post", 1)),
            "Ignore: Conditional clause is not truthy");
  // b was stored although the caller got no row. The refusal came from the select clause, which
  // does not undo the update.
  EXPECT_EQ(stored(thing("post", 1)), "{ a: 1, b: 1, id: post:1, published: true }");
  // refused before the change is computed
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:2 SET published = true", thing("post", 2)),
            "Ignore: Conditional clause is not truthy");
  // an UPDATE of a missing record is judged by create
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:3 SET published = false", thing("post", 3)),
            "{ id: post:3, published: false }");
  // DELETE judges the record as stored
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE post:2", thing("post", 2)), "Ignore: Conditional clause is not truthy");
  // The delete condition asks for a = 1 and post:2 has a: 2, so it stays.
  EXPECT_EQ(stored(thing("post", 2)), "{ a: 2, id: post:2, published: false }");
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE post:1 RETURN BEFORE", thing("post", 1)),
            "Ignore: Conditional clause is not truthy");
  // post:1 has a: 1 and is deleted. As with the update above, the missing answer comes from select
  // NONE and not from a refused delete.
  EXPECT_EQ(stored(thing("post", 1)), "NONE");
}

TEST_F(DocumentTest, OwnerIsNeverJudgedAndPlainValuesAlwaysPass) {
  // No permission for anyone, so if the owner were judged the update below could not succeed.
  define_table("DEFINE TABLE post PERMISSIONS NONE");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:1 SET a = 1", thing("post", 1)), "{ a: 1, id: post:1 }");
  as_record_user();
  const auto stm = parse<sql::UpdateStatement>("UPDATE post:1 SET a = 1");
  // A plain value has no record id, hence no table to ask for permissions. table_def would answer
  // Unreachable for it, so the step has to pass without a lookup.
  dbs::ProcessedRecord plain = dbs::ProcessedRecord::of(Value(sql::Number{std::int64_t{3}}));
  Document doc(plain);
  EXPECT_TRUE(doc.allow(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm)).has_value());
}

TEST_F(DocumentTest, RecordUserOutsideItsScopeIsRefusedBeforeTheTable) {
  // The table itself allows everything, so the refusals below can come only from the session's own
  // scope.
  define_table("DEFINE TABLE post PERMISSIONS FULL");
  as_record_user("other", "test");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:1 SET a = 1", thing("post", 1)),
            "NsNotAllowed: You don't have permission to change to the test namespace");
  // Now the namespace matches and only the database differs, so that each of the two errors is
  // reached by itself.
  as_record_user("test", "other");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE post:1 SET a = 1", thing("post", 1)),
            "DbNotAllowed: You don't have permission to change to the test database");
  EXPECT_EQ(stored(thing("post", 1)), "NONE");
}

TEST_F(DocumentTest, PermissionClauseTruthiness) {
  struct Case {
    const char* clause;
    bool passes;
  };
  // Truth is not just presence: the text 'FALSE' refuses regardless of its case and an empty array
  // refuses, while [0] passes because the array is not empty, whatever its element.
  const Case cases[] = {{"'yes'", true}, {"'FALSE'", false}, {"0", false}, {"[]", false},
                        {"[0]", true},   {"NULL", false},    {"post:1", true}};
  int n = 0;
  for (const auto& c : cases) {
    // A new table for each clause: a definition once looked up stays cached, and a second CREATE
    // of the same record would fail for another reason than the clause.
    const std::string tb = "t" + std::to_string(n++);
    // The previous turn ended as a record user, so the owner is restored before the next table is
    // set up.
    as(iam::Level::Root{}, {iam::Role::Owner});
    define_table("DEFINE TABLE " + tb + " PERMISSIONS FOR create WHERE " + c.clause);
    as_record_user();
    const std::string out = run_text<sql::CreateStatement>("CREATE " + tb + ":1", thing(tb, 1));
    // Only the refusal text counts as not passing, so the check does not depend on how a created
    // record is displayed.
    EXPECT_EQ(out != "Ignore: Conditional clause is not truthy", c.passes) << c.clause << " -> " << out;
  }
}

// ---- DELETE ----

TEST_F(DocumentTest, DeleteRemovesTheRecordAndAnswersNothing) {
  put_value(thing("person", 1), "{ id: person:1 }");
  // DELETE without a RETURN clause has no output, and for a single record that is the Ignore
  // outcome even though the deletion took place.
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:1", thing("person", 1)), "Ignore: Conditional clause is not truthy");
  EXPECT_EQ(stored(thing("person", 1)), "NONE");
  // a record that is not stored: nothing to remove, no statement run
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:2 RETURN AFTER", thing("person", 2)), "NONE");
  // The missing record was left alone early enough that its table was not created either.
  EXPECT_FALSE(table_defined("person"));
}

TEST_F(DocumentTest, DeleteOfAnEdgeRemovesItsFourGraphKeysOnly) {
  // Edge e runs from a to b and is stored as four graph keys: a out to e, e in from a, e out to b,
  // and b in from e. All four have to go, or traversing from a or b would still lead to a deleted
  // edge.
  const auto a = thing("person", 1), b = thing("person", 2), e = thing("likes", 1), other = thing("likes", 2);
  put_value(a, "{ id: person:1 }");
  put_value(b, "{ id: person:2 }");
  put_value(e, "{ __: true, id: likes:1, in: person:1, out: person:2 }");
  put_edge(a, sql::Dir::Out, e);
  put_edge(e, sql::Dir::In, a);
  put_edge(e, sql::Dir::Out, b);
  put_edge(b, sql::Dir::In, e);
  // Differs from a's key for e only in its last part. A deletion by a's whole outgoing prefix
  // would take it too, and the check below would notice.
  put_edge(a, sql::Dir::Out, other);  // another edge of the same start stays
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE likes:1", e), "Ignore: Conditional clause is not truthy");
  // Builds the same keys that put_edge wrote, from which record, in which direction, to which
  // record.
  auto gk = [](const sql::Thing& x, sql::Dir d, const sql::Thing& y) {
    return key::graph_key_new("test", "test", x.tb, x.id, d, y).encode().value();
  };
  EXPECT_EQ(stored(e), "NONE");
  EXPECT_FALSE(has_key(gk(a, sql::Dir::Out, e)));
  EXPECT_FALSE(has_key(gk(e, sql::Dir::In, a)));
  EXPECT_FALSE(has_key(gk(e, sql::Dir::Out, b)));
  EXPECT_FALSE(has_key(gk(b, sql::Dir::In, e)));
  EXPECT_TRUE(has_key(gk(a, sql::Dir::Out, other)));
  // Deleting an edge leaves the records at its ends as they were.
  EXPECT_EQ(stored(a), "{ id: person:1 }");
  EXPECT_EQ(stored(b), "{ id: person:2 }");
}

TEST_F(DocumentTest, DeleteOfARecordWithoutEdgesRunsNoNestedStatement) {
  // A marker that is not exactly true makes an ordinary record; it has no graph keys.
  put_value(thing("person", 1), "{ __: 1, id: person:1, in: person:2, out: person:3 }");
  // The answer has lost the "__" field although it held 1: the marker is left out by its name, not
  // by its value.
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:1 RETURN BEFORE", thing("person", 1)),
            "{ id: person:1, in: person:2, out: person:3 }");
  EXPECT_EQ(stored(thing("person", 1)), "NONE");
}

TEST_F(DocumentTest, DeleteInAReadOnlyTransactionFailsAtTheRecordKey) {
  put_value(thing("person", 1), "{ id: person:1 }");
  // Commits the record first, so the DELETE finds something to remove and fails at the write, not
  // for want of a record.
  reopen_read_only();
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:1", thing("person", 1)),
            "TxReadonly: Couldn't write to a read only transaction");
}

// Needs the DELETE statement's compute (the nested DELETE of the attached edges).
TEST_F(DocumentTest, DeleteOfARecordDeletesItsAttachedEdges) {
  const auto a = thing("person", 1), b = thing("person", 2), e = thing("likes", 1);
  put_value(a, "{ id: person:1 }");
  put_value(b, "{ id: person:2 }");
  put_value(e, "{ __: true, id: likes:1, in: person:1, out: person:2 }");
  put_edge(a, sql::Dir::Out, e);
  put_edge(e, sql::Dir::In, a);
  put_edge(e, sql::Dir::Out, b);
  put_edge(b, sql::Dir::In, e);
  // The deletion starts at one end of the edge. The attached edge is found through a's graph keys
  // and deleted as a record of its own.
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:1", a), "Ignore: Conditional clause is not truthy");
  EXPECT_EQ(stored(a), "NONE");
  EXPECT_EQ(stored(e), "NONE");
  EXPECT_EQ(stored(b), "{ id: person:2 }");
  // The key belongs to person:2, which was not deleted. It must go with the edge, otherwise the
  // surviving record would point to an edge that no longer exists.
  EXPECT_FALSE(has_key(key::graph_key_new("test", "test", "person", b.id, sql::Dir::In, e).encode().value()));
}

// ---- RELATE ----

TEST_F(DocumentTest, RelateStoresTheEdgeFieldsAndHidesTheMarker) {
  // The MERGE tries to move the start of the edge to person:9. The expected record has person:1,
  // so the ends are set after the data clause and win over it.
  const auto stm = parse<sql::RelateStatement>("RELATE person:1->likes->person:2 MERGE { in: person:9, w: 1 }");
  // Reads likes:1 each time it is called: NONE while the edge is not stored, the stored edge
  // afterwards. That decides whether RELATE treats it as new.
  auto rec = [&] {
    return dbs::ProcessedRecord::of(
        dbs::RecordValue::Relate{thing("person", 1), dbs::read_record(opt_, *txn_, "likes", sql::Id{std::int64_t{1}}).value(),
                                 thing("person", 2)},
        thing("likes", 1));
  };
  EXPECT_EQ(text(run(stm, rec())), "{ id: likes:1, in: person:1, out: person:2, w: 1 }");
  EXPECT_EQ(stored(thing("likes", 1)), "{ __: true, id: likes:1, in: person:1, out: person:2, w: 1 }");
  // an existing edge keeps the ends it was stored with
  const auto again = parse<sql::RelateStatement>("RELATE person:5->likes->person:6 SET w = 2");
  auto rec2 = dbs::ProcessedRecord::of(
      dbs::RecordValue::Relate{thing("person", 5), dbs::read_record(opt_, *txn_, "likes", sql::Id{std::int64_t{1}}).value(),
                               thing("person", 6)},
      thing("likes", 1));
  // The statement names person:5 and person:6, but likes:1 was already stored between 1 and 2.
  // Only w changes.
  EXPECT_EQ(text(run(again, std::move(rec2))), "{ id: likes:1, in: person:1, out: person:2, w: 2 }");
}

TEST_F(DocumentTest, UpdateCannotMoveAnEdgeAndAFalseMarkerIsNoEdge) {
  // A marker of exactly true makes this an edge, so the update below can neither change `in`, nor
  // remove `out`, nor clear the marker.
  put_value(thing("likes", 1), "{ __: true, id: likes:1, in: person:1, out: person:2 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE likes:1 MERGE { in: person:7, out: NONE, __: false }", thing("likes", 1)),
            "{ id: likes:1, in: person:1, out: person:2 }");
  // Here the marker is the text 'true', not the boolean, so this is an ordinary record and `in`
  // may be changed like any other field.
  put_value(thing("likes", 2), "{ __: 'true', id: likes:2, in: person:1 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE likes:2 MERGE { in: person:7 }", thing("likes", 2)),
            "{ id: likes:2, in: person:7 }");
  // The marker is absent from the answer above but still stored as it was, so hiding it does not
  // alter the record.
  EXPECT_EQ(stored(thing("likes", 2)), "{ __: 'true', id: likes:2, in: person:7 }");
}

TEST_F(DocumentTest, RelateRefusedByCreatePermissionWritesNothing) {
  define_table("DEFINE TABLE likes PERMISSIONS FOR create NONE");
  as_record_user();
  const auto stm = parse<sql::RelateStatement>("RELATE person:1->likes->person:2");
  // The empty Value is NONE, meaning that the edge is not stored yet, so the create permission is
  // the one that is judged.
  auto rec = dbs::ProcessedRecord::of(dbs::RecordValue::Relate{thing("person", 1), Value(), thing("person", 2)},
                                      thing("likes", 1));
  EXPECT_EQ(text(run(stm, std::move(rec))), "Ignore: Conditional clause is not truthy");
  EXPECT_EQ(stored(thing("likes", 1)), "NONE");
  EXPECT_FALSE(has_key(key::key_graph_prefix("test", "test", "person", sql::Id{std::int64_t{1}}).value()));
}

// ---- INSERT ----

TEST_F(DocumentTest, InsertMergesTheRowAndKeepsTheRecordId) {
  // The statement supplies the kind of sequence to run. The row that is merged comes from the
  // record, as the iterator would hand it over, and need not be the one in this text.
  const auto stm = parse<sql::InsertStatement>("INSERT INTO person { a: 1 }");
  auto row = [](const char* v) { return literal(v); };
  // The row brings a foreign id and a NONE field. The id is replaced by the record's own and b is
  // not stored.
  EXPECT_EQ(text(run(stm, dbs::ProcessedRecord::of(dbs::RecordValue::Merge{Value(), row("{ id: other:1, a: 1, b: NONE }")},
                                                   thing("person", 1)))),
            "{ a: 1, id: person:1 }");
  EXPECT_EQ(stored(thing("person", 1)), "{ a: 1, id: person:1 }");
  EXPECT_EQ(text(run(stm, dbs::ProcessedRecord::of(dbs::RecordValue::Merge{Value(), row("5")}, thing("person", 2)))),
            "InvalidMerge: Can not use 5 in a MERGE clause");
}

TEST_F(DocumentTest, InsertOverAStoredRecordRunsTheUpdateClauseWithInput) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  const auto stm = parse<sql::InsertStatement>("INSERT INTO person { a: 5 } ON DUPLICATE KEY UPDATE b = $input.a, c = $input");
  // The stored value goes into the record beside the row, so the document is not new and the ON
  // DUPLICATE KEY UPDATE clause runs. The row is not merged: a stays 1 and its 5 is reachable
  // through $input alone.
  const Value stored_value = dbs::read_record(opt_, *txn_, "person", sql::Id{std::int64_t{1}}).value();
  EXPECT_EQ(text(run(stm, dbs::ProcessedRecord::of(dbs::RecordValue::Merge{stored_value, literal("{ a: 5 }")},
                                                   thing("person", 1)))),
            "{ a: 1, b: 5, c: { a: 5 }, id: person:1 }");
  // "input" is defined only inside that clause
  const auto plain = parse<sql::UpdateStatement>("UPDATE person:1 SET d = $input");
  // Outside the clause $input is NONE, and assigning NONE creates no field, so d does not appear.
  EXPECT_EQ(text(run(plain, record(thing("person", 1)))), "{ a: 1, b: 5, c: { a: 5 }, id: person:1 }");
}

// ---- output ----

TEST_F(DocumentTest, ReturnForms) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  // RETURN NONE withholds the answer and not the update: the store holds a: 2 right after it.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 2 RETURN NONE", thing("person", 1)),
            "Ignore: Conditional clause is not truthy");
  EXPECT_EQ(stored(thing("person", 1)), "{ a: 2, id: person:1 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 3 RETURN NULL", thing("person", 1)), "NULL");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 4 RETURN BEFORE", thing("person", 1)),
            "{ a: 3, id: person:1 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 5 RETURN AFTER", thing("person", 1)),
            "{ a: 5, id: person:1 }");
  // a is already 5 from the statement before, so the two versions are equal and the list of
  // operations is empty.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 5 RETURN DIFF", thing("person", 1)), "[]");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 6 RETURN DIFF", thing("person", 1)),
            "[{ op: 'replace', path: '/a', value: 6 }]");
  // Keys holding "." and "/" test how a diff writes its paths: "/" inside a key becomes "~1" and
  // "." stays. The array grows from [1] to [1, 2], which is one add at position 1 and no
  // replacement of the whole field.
  put_value(thing("person", 2), "{ id: person:2, 'x.y': 1, 'p/q': [1] }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:2 SET `x.y` = 2, `p/q` = [1, 2] RETURN DIFF", thing("person", 2)),
            "[{ op: 'add', path: '/p~1q/1', value: 2 }, { op: 'replace', path: '/x.y', value: 2 }]");
  // After a deletion the record is NONE, which is an answer and not a dropped row.
  EXPECT_EQ(run_text<sql::DeleteStatement>("DELETE person:1 RETURN AFTER", thing("person", 1)), "NONE");
}

TEST_F(DocumentTest, TopLevelMarkerIsNeverShownButANestedOneIs) {
  // The marker is hidden only at the top of the record; inside `o` the same name is ordinary data.
  put_value(thing("person", 1), "{ __: 1, id: person:1, o: { __: true } }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 1", thing("person", 1)),
            "{ a: 1, id: person:1, o: { __: true } }");
}

TEST_F(DocumentTest, FieldSelectPermissionsHideFieldsFromJudgedSessions) {
  // Full table permissions, so what is missing from the answers below can be due only to the field
  // definitions.
  define_table("DEFINE TABLE person PERMISSIONS FULL");
  define_field("DEFINE FIELD secret ON person PERMISSIONS FOR select NONE");
  // $value is the field's own value: score 1 of person:1 fails the condition and is hidden, score
  // 2 of person:2 meets it and is shown.
  define_field("DEFINE FIELD score ON person PERMISSIONS FOR select WHERE $value > 1");
  define_field("DEFINE FIELD open ON person PERMISSIONS FULL");
  put_value(thing("person", 1), "{ id: person:1, secret: 1, score: 1, open: 1 }");
  put_value(thing("person", 2), "{ id: person:2, secret: 1, score: 2, open: 1 }");
  // The owner sees all fields, including `secret`, whose select permission is NONE.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET x = 1", thing("person", 1)),
            "{ id: person:1, open: 1, score: 1, secret: 1, x: 1 }");
  as_record_user();
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET x = 2", thing("person", 1)), "{ id: person:1, open: 1, x: 2 }");
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:2 SET x = 2", thing("person", 2)),
            "{ id: person:2, open: 1, score: 2, x: 2 }");
  // the stored record keeps every field
  EXPECT_EQ(stored(thing("person", 1)), "{ id: person:1, open: 1, score: 1, secret: 1, x: 2 }");
}

// The projections below need the field projection's compute.
TEST_F(DocumentTest, ReturnFieldsSeeAfterAndBefore) {
  put_value(thing("person", 1), "{ id: person:1, a: 1 }");
  // A plain field name reads the record after the change, like $after; the old value has to be
  // asked for through $before.
  EXPECT_EQ(run_text<sql::UpdateStatement>("UPDATE person:1 SET a = 2 RETURN a, $before.a AS was, $after.a AS now",
                                           thing("person", 1)),
            "{ a: 2, now: 2, was: 1 }");
}

TEST_F(DocumentTest, SelectProjectsAndOmits) {
  // Two fields are stored that the answer must lack, b by the OMIT clause and the marker by its
  // name.
  put_value(thing("person", 1), "{ id: person:1, a: 1, b: 2, __: true }");
  EXPECT_EQ(run_text<sql::SelectStatement>("SELECT * OMIT b FROM person:1", thing("person", 1)), "{ a: 1, id: person:1 }");
}

// ---- SELECT before its projection ----

TEST_F(DocumentTest, SelectOfAMissingRecordYieldsNoRow) {
  EXPECT_EQ(run_text<sql::SelectStatement>("SELECT * FROM person:1", thing("person", 1)),
            "Ignore: Conditional clause is not truthy");
  const auto stm = parse<sql::SelectStatement>("SELECT * FROM person:1");
  // A stored NULL is a value. Only NONE under a record id counts as a missing record, so this step
  // lets it pass.
  dbs::ProcessedRecord null_record = dbs::ProcessedRecord::of(Value(Value::Null{}), thing("person", 1));
  Document doc(null_record);
  EXPECT_TRUE(doc.empty(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm)).has_value());
  // NONE without an id is a plain value that happens to be NONE, not a record that was not found,
  // and passes as well.
  dbs::ProcessedRecord plain = dbs::ProcessedRecord::of(Value());
  Document plain_doc(plain);
  EXPECT_TRUE(plain_doc.empty(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm)).has_value());
}

TEST_F(DocumentTest, ConditionFiltersPlainValuesToo) {
  // Parsed for its WHERE clause; the list in FROM is not iterated, since the loop builds the plain
  // values 1 and 2 itself.
  const auto stm = parse<sql::SelectStatement>("SELECT * FROM [1, 2] WHERE $this > 1");
  for (std::int64_t n : {1, 2}) {
    dbs::ProcessedRecord plain = dbs::ProcessedRecord::of(Value(sql::Number{n}));
    Document doc(plain);
    // The condition $this > 1 fails for 1, which the step answers as an error, and holds for 2.
    EXPECT_EQ(doc.check(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm)).has_value(), n == 2);
  }
}

// ---- through the iterator ----

TEST_F(DocumentTest, IteratorRunsThePipelineForEveryRecord) {
  put_value(thing("person", 1), "{ id: person:1, n: 1 }");
  put_value(thing("person", 2), "{ id: person:2, n: 2 }");
  // Both records are scanned, but person:1 with n: 1 fails the condition. The iterator turns its
  // Ignore into a missing row, so the answer lists person:2 alone, with n at 2 + 10 = 12.
  const auto stm = parse<sql::UpdateStatement>("UPDATE person SET n += 10 WHERE n > 1");
  dbs::Iterator it;
  it.push(dbs::Iterable::Table{"person"});
  auto out = it.output(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm));
  EXPECT_EQ(text(out), "[{ id: person:2, n: 12 }]");
  EXPECT_EQ(stored(thing("person", 1)), "{ id: person:1, n: 1 }");
  EXPECT_EQ(stored(thing("person", 2)), "{ id: person:2, n: 12 }");
}

// ---- the record's bound ----

// A record may take a sixth of the budget its statement runs under: the process's, or a smaller
// one of the statement's own, which its error names as such. What passes one bound is refused at
// a smaller one, and nothing of a refused record is stored.
TEST(RecordBound, FollowsTheBudgetItsStatementRunsUnder) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // One CREATE of a text of `bytes` characters under one budget, and the error text it must give.
  struct Case {
    std::optional<std::uint64_t> budget;  // none: the process's
    std::size_t bytes;
    std::string refusal;  // empty: stored
  };
  // The bound is the budget divided by six, rounded down: 1048576 / 6 gives 174762, and 2097152 /
  // 6 gives 349525 in the next text.
  const std::string at_one_mib =
      "The record `big:1` takes more than 174762 bytes stored or in "
      "memory, the most one record may take within the value budget of 1048576 bytes (the statement's own)";
  const std::string at_two_mib =
      "The record `big:1` takes more than 349525 bytes stored or in "
      "memory, the most one record may take within the value budget of 2097152 bytes (the statement's own)";
  // The sizes lie on both sides of each bound. 400000 bytes pass under the process's budget and
  // fail at 2 MiB; 300000 pass at 2 MiB, well above what 1 MiB allows. 170000 leaves 4762 bytes
  // below the smaller bound for the rest of the record, and 180000 is over it.
  const Case cases[] = {
      {std::nullopt, 400000, ""}, {2 * kMiB, 300000, ""},         {2 * kMiB, 400000, at_two_mib},
      {kMiB, 170000, ""},         {kMiB, 180000, at_one_mib},
  };
  for (const Case& c : cases) {
    const std::string where = (c.budget ? std::to_string(*c.budget) : std::string("process")) + " budget, " +
                              std::to_string(c.bytes) + " bytes";
    // A new store for each case, so the count at the end is 0 or 1 and owes nothing to earlier
    // cases.
    test::QueryStore store;
    // RETURN NONE keeps the long text out of the answer, so what is measured is the record and not
    // its output.
    const std::string create = "CREATE big:1 SET v = string::repeat('x', " + std::to_string(c.bytes) + ") RETURN NONE";
    // The budget surrounds just the CREATE. Without one of its own the statement runs under the
    // process's.
    const Result<Value> created =
        c.budget ? err::within_budget(*c.budget, [&] { return store.last(create); }) : store.last(create);
    if (c.refusal.empty()) {
      EXPECT_TRUE(created.has_value()) << where << ": " << created.error().to_string();
    } else {
      ASSERT_FALSE(created.has_value()) << where;
      EXPECT_TRUE(created.error().is<err::RecordTooLarge>()) << where;
      EXPECT_EQ(created.error().to_string(), c.refusal) << where;
    }
    // Counted outside the small budget, so that this query cannot fail because of the bound being
    // tested. A refused record must leave the table empty.
    const Result<Value> count = store.last("RETURN array::len(SELECT id FROM big)");
    ASSERT_TRUE(count.has_value()) << where;
    EXPECT_EQ(sql::display(*count), c.refusal.empty() ? "1" : "0") << where;
  }
}

}  // namespace engine_doc_document_test
}  // namespace tolvane::doc
