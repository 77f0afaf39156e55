// Definition listings, lookups and definitions created on demand, on a real store.
//
// "One read per transaction" is shown without counting hooks: after the first answer the key is
// deleted (or a new key written) through the same transaction, which sees its own writes, so a
// second answer equal to the first can only have come from the cache.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key/database.h"
#include "engine/key/namespace.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definition_ranges.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/model.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/token.h"
#include "engine/sql/ast/statements/define/user.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/stored/revisioned.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_definitions_test {

namespace stored = sql::stored;
using Kind = EngineErrorKind;

// "2F 21 6E 73" -> bytes
Key hex(std::string_view text) {
  // The digits are collected in pairs: hi holds the first digit of a byte, or -1 when none is
  // pending. Blanks are skipped, so they may stand anywhere. The input must consist of hex digits
  // in an even number; the digits are not checked.
  Key out;
  int hi = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    // '2' gives 2 and 'F' gives 70 - 65 + 10 = 15, so "2F" becomes 2 * 16 + 15 = 47. Lower case
    // digits give the same values through toupper.
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Unwraps the encoding at once, so it is meant for names known to be encodable. Tests of refused
// names call the catalogue or the range functions instead.
template <class K>
Key key_of(const K& k) {
  return k.encode().value();
}

// ---- definitions to store ----

sql::DefineNamespaceStatement ns_def(std::string name) {
  // Only the name is filled in. Tests that need a record unlike a freshly created one set further
  // fields themselves, as ensure_cases does with id and comment.
  sql::DefineNamespaceStatement d;
  d.name.value = std::move(name);
  return d;
}
sql::DefineDatabaseStatement db_def(std::string name) {
  sql::DefineDatabaseStatement d;
  d.name.value = std::move(name);
  return d;
}
// The select permission makes these bytes differ from those of a table made by ensure. Without it
// the strict mode test could not tell a kept record from one that was overwritten by a fresh one.
sql::DefineTableStatement tb_def(std::string name) {
  sql::DefineTableStatement d;
  d.name.value = std::move(name);
  d.permissions.select = sql::Permission::Full{};  // unlike a table created on demand
  return d;
}
sql::DefineUserStatement us_def(std::string name) {
  sql::DefineUserStatement d;
  d.name.value = std::move(name);
  return d;
}

// One overload per statement type, so that named_bytes can call bytes(d) for whichever T it was
// given. These call sql::stored directly, without going through definition_to_bytes.
Val bytes(const sql::DefineNamespaceStatement& d) { return stored::namespace_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineDatabaseStatement& d) { return stored::database_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineTableStatement& d) { return stored::table_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineUserStatement& d) { return stored::user_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineTokenStatement& d) { return stored::token_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineAnalyzerStatement& d) { return stored::analyzer_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineFunctionStatement& d) { return stored::function_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineParamStatement& d) { return stored::param_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineModelStatement& d) { return stored::model_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineScopeStatement& d) { return stored::scope_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineEventStatement& d) { return stored::event_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineFieldStatement& d) { return stored::field_definition_to_bytes(d).value(); }
Val bytes(const sql::DefineIndexStatement& d) { return stored::index_definition_to_bytes(d).value(); }
// Live queries have no to-bytes function of their own here, so the statement is written through
// the generic stored_write.
Val bytes(const sql::LiveStatement& d) {
  stored::StoredBytes out;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_TRUE(stored::stored_write(d, out).has_value());
  return out;
}

// Works for a statement whose name is a member with a string value and which has a bytes overload.
// Fields and live queries are built by hand in listing_cases, since they are told apart by other
// members.
template <class T>
Val named_bytes(std::string name) {
  T d{};
  d.name.value = std::move(name);
  return bytes(d);
}

const Val kDamaged = {0x09, 0x09, 0x09};  // an unknown revision: decodes as nothing

// GoogleTest makes a new fixture object for each test, so every test starts with its own directory
// and an empty store. Loops inside one test share that store and have to delete what they
// committed.
class DefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = rocksdb::Db::open(dir_.sub("db"));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // db_.
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db_ = *opened;
  }

  Transaction begin(bool write) { return Transaction::begin(db_, write).value(); }

  // Writes the pairs in one transaction and commits it, so that transactions begun afterwards find
  // them as committed state. A fatal assertion here returns from this helper only; the calling
  // test carries on with the failure recorded.
  void seed(const std::vector<KeyVal>& pairs) {
    Transaction tx = begin(true);
    for (const auto& [k, v] : pairs) ASSERT_TRUE(tx.set(k, v).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }

  // Reads through a new transaction, which has neither uncommitted writes nor cached answers of
  // the one under test. An absent key gives nullopt.
  std::optional<Val> committed(const Key& key) {
    Transaction tx = begin(false);
    return tx.get(key).value();
  }

  // Declared before db_, so it is destroyed after it: the fixture lets go of the store before the
  // directory object ends.
  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
};

// ---- cached single lookups ----

using Lookup = std::function<Result<std::shared_ptr<const void>>(Transaction&)>;

// Wraps a typed lookup so that cases of different definition types fit one table. TRY passes an
// error on; on success the shared pointer converts to a pointer to const void, which keeps its
// address and its share of ownership, and identity checks need no more than that.
template <class F>
Lookup lookup(F f) {
  return [f](Transaction& tx) -> Result<std::shared_ptr<const void>> { return TRY(f(tx)); };
}

// One definition that can be looked up through the cache: where it is stored, its stored bytes,
// how to ask for it, and the text expected while it is absent.
struct CachedCase {
  const char* name;
  Key key;
  Val stored;
  Lookup get;
  std::string missing;  // the not-found text
};

// The cases are run by two tests, one with the definition stored and one without. The table's key
// is spelled out in bytes, so that row also fails if the table key's layout changes, while the
// other rows follow the encoders.
std::vector<CachedCase> cached_cases() {
  sql::DefineIndexStatement ix;
  ix.name.value = "ix";
  ix.what.value = "person";
  sql::DefineParamStatement pa;
  // The name is stored without the dollar sign; the expected error text shows '$limit', so the
  // sign is added when the message is made.
  pa.name.value = "limit";
  pa.value = sql::Value(true);
  return {
      {"namespace", key_of(key::Namespace{"test"}), bytes(ns_def("test")),
       lookup([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Namespace>(tx, "test"); }),
       "The namespace 'test' does not exist"},
      {"database", key_of(key::DatabaseAlias{"test", "app"}), bytes(db_def("app")),
       lookup([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Database>(tx, "test", "app"); }),
       "The database 'app' does not exist"},
      {"table", hex("2F 2A 74 65 73 74 00 2A 61 70 70 00 21 74 62 70 65 72 73 6F 6E 00"), bytes(tb_def("person")),
       lookup([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person"); }),
       "The table 'person' does not exist"},
      {"index", key_of(key::IndexDefinition{"test", "app", "person", "ix"}), bytes(ix),
       lookup([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Index>(tx, "test", "app", "person", "ix"); }),
       "The index 'ix' does not exist"},
      {"param", key_of(key::DatabaseParameter{"test", "app", "limit"}), bytes(pa),
       lookup([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Param>(tx, "test", "app", "limit"); }),
       "The param '$limit' does not exist"},
  };
}

// Follows one record through four asks: the first reads the store, the second must come from the
// transaction, the third from what is shared between transactions, and the fourth must be a new
// read after a commit.
TEST_F(DefsTest, ACachedLookupReadsTheStoreOncePerTransaction) {
  for (auto& c : cached_cases()) {
    SCOPED_TRACE(c.name);
    seed({{c.key, c.stored}});
    // Writable because the test deletes the key through it.
    Transaction tx = begin(true);
    auto first = c.get(tx);
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    ASSERT_TRUE(tx.del(c.key).has_value());  // gone for this transaction's reads
    auto second = c.get(tx);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->get(), first->get());  // the same decoded record, one more holder
    // A new transaction shares what the first read from committed state, not its uncommitted delete.
    Transaction other = begin(false);
    auto third = c.get(other);
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->get(), first->get());
    // Cancelled before the next seed, so the delete never reaches the store.
    ASSERT_TRUE(tx.cancel().has_value());
    // After a committed write of the definition, a new transaction reads the store again.
    seed({{c.key, c.stored}});
    Transaction after = begin(false);
    auto fourth = c.get(after);
    ASSERT_TRUE(fourth.has_value());
    // The bytes written again are the same as before, so only the commit itself can have ended the
    // sharing. The test still holds the first record, so its address cannot have been reused and a
    // different pointer means a new decode.
    EXPECT_NE(fourth->get(), first->get());
  }
}

// The last table asked is answered by its names alone, and only while what it was answered from
// stands: a replaced or removed cache entry, a clear, or the end of the sharing asks again.
TEST_F(DefsTest, TheLastTableAskedIsAnsweredAgainOnlyWhileItsAnswerStands) {
  // These keys serve twice: to seed the store and to plant cache entries, as a single definition
  // is cached under its own store key.
  const Key person = key_of(key::DatabaseTable{"test", "app", "person"});
  const Key field = key_of(key::TableField{"test", "app", "person", "f"});
  const Key app = key_of(key::DatabaseAlias{"test", "app"});
  // Two tables are seeded because asking for "other" in between must push "person" out of the
  // place of the last table asked. The field gives table_lists something to count.
  seed({{person, bytes(tb_def("person"))},
        {key_of(key::DatabaseTable{"test", "app", "other"}), bytes(tb_def("other"))},
        {field, bytes(sql::DefineFieldStatement{})},
        {app, bytes(db_def("app"))}});
  Transaction tx = begin(true);
  // Unwraps the result, so it is used only where the table must be found. The asks expected to
  // fail call table_cached directly and look at the error.
  const auto table = [&](std::string_view tb) { return kvs::catalogue::table_cached(tx, "test", "app", tb).value(); };
  const auto first = table("person");
  const auto database = kvs::catalogue::database_cached(tx, "test", "app").value();
  EXPECT_EQ(table("person").get(), first.get());
  EXPECT_EQ(kvs::catalogue::database_cached(tx, "test", "app")->get(), database.get());
  const auto replaced_database = std::make_shared<const sql::DefineDatabaseStatement>(db_def("app"));
  // The planted record has the same content as the stored one, so only its address can show that
  // the next ask was answered from the entry and not from a remembered pointer.
  tx_cache_set(tx.cache(), app, entry::DatabaseDef{replaced_database});
  EXPECT_EQ(kvs::catalogue::database_cached(tx, "test", "app")->get(), replaced_database.get());
  EXPECT_EQ(table("other")->name.value, "other");  // another table's names answer that table
  EXPECT_EQ(table("person").get(), first.get());
  // Differs from the last ask in one letter's case of the database name. The table kind of the
  // error shows that the missing database "App" is not reported on this path.
  EXPECT_EQ(kvs::catalogue::table_cached(tx, "test", "App", "person").error().kind(), Kind::TbNotFound);
  // A replaced entry under the table's key is what the next ask answers.
  const auto replaced = std::make_shared<const sql::DefineTableStatement>(tb_def("person"));
  tx_cache_set(tx.cache(), person, entry::TableDef{replaced});
  // The last ask was for this same table, so a shortcut that did not look at the cache entry again
  // would still give the first record.
  EXPECT_EQ(table("person").get(), replaced.get());
  // After a clear the store is read again.
  ASSERT_TRUE(tx.del(person).has_value());
  // The delete alone would not show, since the cached entry goes on answering. Only with the entry
  // gone does the ask reach the store, where this transaction now sees no such table.
  tx.cache().clear();
  EXPECT_EQ(kvs::catalogue::table_cached(tx, "test", "app", "person").error().kind(), Kind::TbNotFound);

  // The listings: the same set while the cache shares its store's, none once a definition is written.
  Transaction reader = begin(true);
  // The delete made through tx is not committed, so this second transaction still works from the
  // seeded definitions and finds the one field.
  const auto lists = kvs::catalogue::table_lists(reader, "test", "app", "person");
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ((*lists)->fields->size(), 1u);
  EXPECT_EQ(kvs::catalogue::table_lists(reader, "test", "app", "person")->get(), lists->get());
  // The bytes are the ones already stored. What ends the answer is the write of a definition key
  // through this transaction, not a change of content.
  ASSERT_TRUE(reader.set(field, bytes(sql::DefineFieldStatement{})).has_value());
  EXPECT_FALSE(kvs::catalogue::table_lists(reader, "test", "app", "person").has_value());
  ASSERT_TRUE(reader.cancel().has_value());
  // Both transactions are cancelled, so neither the delete nor the rewritten field is committed.
  ASSERT_TRUE(tx.cancel().has_value());
}

// A remembered miss would hide a definition created later in the same transaction. The test asks
// twice, checks that nothing was kept, then writes the definition through the same transaction and
// expects it to be found.
TEST_F(DefsTest, AMissingDefinitionIsNotCached) {
  for (auto& c : cached_cases()) {
    SCOPED_TRACE(c.name);
    Transaction tx = begin(true);
    // The second round must give the same error text as the first, so the answer does not depend
    // on having asked before.
    for (int i = 0; i < 2; ++i) {
      auto missing = c.get(tx);
      ASSERT_FALSE(missing.has_value());
      EXPECT_EQ(missing.error().to_string(), c.missing);
    }
    EXPECT_TRUE(tx.cache().empty());
    ASSERT_TRUE(tx.set(c.key, c.stored).has_value());
    EXPECT_TRUE(c.get(tx).has_value());  // read again, found now
    // Cancelling drops the definition again, so later cases still start from an empty store.
    ASSERT_TRUE(tx.cancel().has_value());
  }
}

// The transaction is ended by cancel here. One table and the list of tables are asked for first,
// so that they are cached under two separate keys; after the end these two must still be answered,
// with the same pointers.
TEST_F(DefsTest, AfterCommitCachedAnswersStandAndEverythingElseIsTxFinished) {
  seed({{key_of(key::DatabaseTable{"test", "app", "person"}), bytes(tb_def("person"))},
        {key_of(key::DatabaseTable{"test", "app", "other"}), bytes(tb_def("other"))}});
  Transaction tx = begin(false);
  auto before = kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person");
  ASSERT_TRUE(before.has_value());
  auto tables = kvs::catalogue::list<kvs::def::Table>(tx, "test", "app");
  ASSERT_TRUE(tables.has_value());
  ASSERT_TRUE(tx.cancel().has_value());

  auto after = kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->get(), before->get());
  auto listed = kvs::catalogue::list<kvs::def::Table>(tx, "test", "app");
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->get(), tables->get());

  // This table was part of the list, but a listing does not fill the entries of single tables. The
  // lookup therefore needs the store and is refused.
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "other").error().kind(), Kind::TxFinished);
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Field>(tx, "test", "app", "person").error().kind(), Kind::TxFinished);
  // The plain lookup does not use the cache, so it fails even for the table that get_cached just
  // answered.
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Table>(tx, "test", "app", "person").error().kind(), Kind::TxFinished);
}

// Only "Person" is stored. Both the cached and the plain lookup must treat "person" as another
// name, so no case folding may take place on the way to the key.
TEST_F(DefsTest, NamesAreComparedByteForByte) {
  seed({{key_of(key::DatabaseTable{"test", "app", "Person"}), bytes(tb_def("Person"))}});
  Transaction tx = begin(false);
  EXPECT_TRUE(kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "Person").has_value());
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person").error().kind(), Kind::TbNotFound);
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Table>(tx, "test", "app", "person").error().kind(), Kind::TbNotFound);
}

// The store is empty, so namespace, database and table are missing as well. The error names the
// index because the lookup goes straight to the index key without checking the levels above it.
TEST_F(DefsTest, AnIndexOfAMissingTableIsIxNotFound) {
  Transaction tx = begin(false);
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Index>(tx, "test", "app", "nope", "idx").error().to_string(),
            "The index 'idx' does not exist");
}

// ---- wrong-variant entries and damaged definitions ----

TEST_F(DefsTest, AnEntryOfAnotherKindUnderAKeyIsAMissAndIsReplaced) {
  // One key holds a single table and the other is the begin of the table range, under which the
  // listing is cached. The test plants an entry of the wrong kind under each.
  const Key table_key = key_of(key::DatabaseTable{"test", "app", "person"});
  const Key list_key = key::key_tb_prefix("test", "app").value();
  seed({{table_key, bytes(tb_def("person"))}});
  auto empty_tokens = std::make_shared<const std::vector<sql::DefineTokenStatement>>();
  // The name "planted" differs from the stored "person", so an answer taken from the wrong entry
  // would show in the name checks below.
  auto one_table = std::make_shared<const sql::DefineTableStatement>(tb_def("planted"));

  Transaction tx = begin(false);
  // A token list under a table's key and a single table under the listing's key. Each lookup has
  // to check which alternative the entry holds before using it, and go to the store when it does
  // not fit.
  tx_cache_set(tx.cache(), table_key, entry::NamespaceTokens{empty_tokens});
  tx_cache_set(tx.cache(), list_key, entry::TableDef{one_table});

  auto table = kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)->name.value, "person");
  auto list = kvs::catalogue::list<kvs::def::Table>(tx, "test", "app");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ((*list)->size(), 1u);
  EXPECT_EQ((*list)->front().name.value, "person");

  // The store's answers now stand under both keys.
  EXPECT_TRUE(std::holds_alternative<entry::TableDef>(*tx_cache_get(tx.cache(), table_key)));
  // The planted entries must be replaced, not just passed over, or each later call would miss and
  // read the store again.
  EXPECT_TRUE(std::holds_alternative<entry::Tables>(*tx_cache_get(tx.cache(), list_key)));
}

// One way of reading a damaged record. The key says which record is overwritten with the damaged
// bytes before the read.
struct DamagedCase {
  const char* name;
  Key key;
  std::function<Result<void>(Transaction&)> read;
};

// Adapts a read with any result type to Result<void>: an error passes through TRY unchanged and a
// successful value is thrown away.
template <class F>
std::function<Result<void>(Transaction&)> drop(F f) {
  return [f](Transaction& tx) -> Result<void> {
    TRY(f(tx));
    return {};
  };
}

// The ensure rows matter most: they run in a writable, non-strict transaction, where a missing
// definition would be created. A damaged one must not be taken for missing, or the new record
// would overwrite the stored bytes.
TEST_F(DefsTest, ADamagedStoredDefinitionIsAnErrorAndNothingIsCached) {
  const Key tb = key_of(key::DatabaseTable{"test", "app", "person"});
  const Key ns = key_of(key::Namespace{"test"});
  const Key fd = key_of(key::TableField{"test", "app", "person", "f"});
  // The last row needs no drop, since check_target_defined is used as a Result<void> already. It
  // damages the namespace, the first of the three levels it checks, so the missing database and
  // table never come into play.
  const std::vector<DamagedCase> cases = {
      {"plain table lookup", tb, drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Table>(tx, "test", "app", "person"); })},
      {"cached table lookup", tb,
       drop([](Transaction& tx) { return kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", "app", "person"); })},
      {"table listing", tb, drop([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Table>(tx, "test", "app"); })},
      {"field listing", fd, drop([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Field>(tx, "test", "app", "person"); })},
      {"ensure namespace", ns, drop([](Transaction& tx) { return kvs::catalogue::ensure<kvs::def::Namespace>(tx, "test", false); })},
      {"ensure cached table", tb,
       drop([](Transaction& tx) { return kvs::catalogue::ensure_cached<kvs::def::Table>(tx, "test", "app", "person", false); })},
      {"check target", ns, [](Transaction& tx) { return kvs::catalogue::check_target_defined(tx, "test", "app", "person", true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed({{c.key, kDamaged}});
    Transaction tx = begin(true);
    auto r = c.read(tx);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), Kind::Revision) << r.error().to_string();
    EXPECT_TRUE(tx.cache().empty());
    EXPECT_FALSE(tx.is_done());  // the transaction stays usable
    // Committing gives a wrongly made write the chance to reach the store, where the comparison
    // with kDamaged would catch it.
    ASSERT_TRUE(tx.commit().has_value());
    EXPECT_EQ(committed(c.key), kDamaged);  // never overwritten
    // Removes the damaged record, so that the next case meets only its own.
    Transaction clean = begin(true);
    ASSERT_TRUE(clean.del(c.key).has_value());
    ASSERT_TRUE(clean.commit().has_value());
  }
}

// ---- listings ----

struct Listed {
  // The list's address, kept only for comparison. The wrapper gives up its own reference when it
  // returns, so this pointer must not be followed.
  const void* identity;
  std::size_t size;
};
using Lister = std::function<Result<Listed>(Transaction&)>;

// Reduces a listing of any element type to address and length, so that a single test body can run
// over all kinds of listing.
template <class F>
Lister lister(F f) {
  return [f](Transaction& tx) -> Result<Listed> {
    auto list = TRY(f(tx));
    return Listed{list.get(), list->size()};
  };
}

// One kind of listing: two keys that must both fall into its range, a value for each, and the call
// that reads it.
struct ListingCase {
  const char* name;
  // The listing is cached under the begin of its range, so this is the key to pass to
  // clear_cache_entry. A wrong begin key would clear nothing, and the test would go on seeing the
  // old list.
  Key cache_key;  // the range's begin key
  Key first, second;
  Val first_val, second_val;
  Lister list;
};

std::vector<ListingCase> listing_cases() {
  sql::LiveStatement lv1, lv2;
  // The two ids fill every byte with 0x01 and 0xFF. If the end of the range stopped short of the
  // second, the fresh read would give one live query where two are expected.
  lv1.id.bytes.fill(0x01);
  lv2.id.bytes.fill(0xFF);  // the last possible id still lies inside the range
  auto ev = [](std::string n) {
    sql::DefineEventStatement d;
    d.name.value = std::move(n);
    return bytes(d);
  };
  // A field is marked here by its table in what, not by a name. Both rows use the same value, so
  // only the keys a and b tell the two records apart, and a listing must count them both.
  auto fd = [](std::string n) {
    sql::DefineFieldStatement d;
    d.what.value = std::move(n);
    return bytes(d);
  };
  // Two rows differ from the pattern of one name per key: a model key has a second part after the
  // name, here "1", and foreign tables store a whole table definition under a TableView key.
  return {
      {"namespaces", key::key_ns_prefix(), key_of(key::Namespace{"a"}), key_of(key::Namespace{"b"}),
       bytes(ns_def("a")), bytes(ns_def("b")), lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Namespace>(tx); })},
      {"databases", namespace_database_key_prefix("n").value(), key_of(key::DatabaseAlias{"n", "a"}),
       key_of(key::DatabaseAlias{"n", "b"}), bytes(db_def("a")), bytes(db_def("b")),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Database>(tx, "n"); })},
      {"namespace users", namespace_user_key_prefix("n").value(), key_of(key::NamespaceUser{"n", "a"}),
       key_of(key::NamespaceUser{"n", "b"}), bytes(us_def("a")), bytes(us_def("b")),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::NamespaceUser>(tx, "n"); })},
      {"namespace tokens", namespace_token_key_prefix("n").value(), key_of(key::NamespaceToken{"n", "a"}),
       key_of(key::NamespaceToken{"n", "b"}), named_bytes<sql::DefineTokenStatement>("a"),
       named_bytes<sql::DefineTokenStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::NamespaceToken>(tx, "n"); })},
      {"database users", database_user_key_prefix("n", "d").value(), key_of(key::DatabaseUser{"n", "d", "a"}),
       key_of(key::DatabaseUser{"n", "d", "b"}), bytes(us_def("a")), bytes(us_def("b")),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::DatabaseUser>(tx, "n", "d"); })},
      {"database tokens", database_token_key_prefix("n", "d").value(), key_of(key::DatabaseToken{"n", "d", "a"}),
       key_of(key::DatabaseToken{"n", "d", "b"}), named_bytes<sql::DefineTokenStatement>("a"),
       named_bytes<sql::DefineTokenStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::DatabaseToken>(tx, "n", "d"); })},
      {"analyzers", key::key_az_prefix("n", "d").value(), key_of(key::DatabaseAnalyzer{"n", "d", "a"}),
       key_of(key::DatabaseAnalyzer{"n", "d", "b"}), named_bytes<sql::DefineAnalyzerStatement>("a"),
       named_bytes<sql::DefineAnalyzerStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Analyzer>(tx, "n", "d"); })},
      {"functions", key::key_fc_prefix("n", "d").value(), key_of(key::DatabaseFunction{"n", "d", "a"}),
       key_of(key::DatabaseFunction{"n", "d", "b"}), named_bytes<sql::DefineFunctionStatement>("a"),
       named_bytes<sql::DefineFunctionStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Function>(tx, "n", "d"); })},
      {"params", key::key_pa_prefix("n", "d").value(), key_of(key::DatabaseParameter{"n", "d", "a"}),
       key_of(key::DatabaseParameter{"n", "d", "b"}), named_bytes<sql::DefineParamStatement>("a"),
       named_bytes<sql::DefineParamStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Param>(tx, "n", "d"); })},
      {"models", key::key_ml_prefix("n", "d").value(), key_of(key::DatabaseModel{"n", "d", "a", "1"}),
       key_of(key::DatabaseModel{"n", "d", "b", "1"}), named_bytes<sql::DefineModelStatement>("a"),
       named_bytes<sql::DefineModelStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Model>(tx, "n", "d"); })},
      {"scopes", key::key_sc_prefix("n", "d").value(), key_of(key::DatabaseScope{"n", "d", "a"}),
       key_of(key::DatabaseScope{"n", "d", "b"}), named_bytes<sql::DefineScopeStatement>("a"),
       named_bytes<sql::DefineScopeStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Scope>(tx, "n", "d"); })},
      {"scope tokens", scope_token_key_prefix("n", "d", "s").value(), key_of(key::ScopeToken{"n", "d", "s", "a"}),
       key_of(key::ScopeToken{"n", "d", "s", "b"}), named_bytes<sql::DefineTokenStatement>("a"),
       named_bytes<sql::DefineTokenStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::ScopeToken>(tx, "n", "d", "s"); })},
      {"tables", key::key_tb_prefix("n", "d").value(), key_of(key::DatabaseTable{"n", "d", "a"}),
       key_of(key::DatabaseTable{"n", "d", "b"}), bytes(tb_def("a")), bytes(tb_def("b")),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Table>(tx, "n", "d"); })},
      {"events", key::key_ev_prefix("n", "d", "t").value(), key_of(key::TableEvent{"n", "d", "t", "a"}),
       key_of(key::TableEvent{"n", "d", "t", "b"}), ev("a"), ev("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Event>(tx, "n", "d", "t"); })},
      {"fields", key::table_field_key_prefix("n", "d", "t").value(), key_of(key::TableField{"n", "d", "t", "a"}),
       key_of(key::TableField{"n", "d", "t", "b"}), fd("t"), fd("t"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Field>(tx, "n", "d", "t"); })},
      {"indexes", key::table_index_key_prefix("n", "d", "t").value(),
       key_of(key::IndexDefinition{"n", "d", "t", "a"}), key_of(key::IndexDefinition{"n", "d", "t", "b"}),
       named_bytes<sql::DefineIndexStatement>("a"), named_bytes<sql::DefineIndexStatement>("b"),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::Index>(tx, "n", "d", "t"); })},
      {"foreign tables", key::key_ft_prefix("n", "d", "t").value(), key_of(key::TableView{"n", "d", "t", "a"}),
       key_of(key::TableView{"n", "d", "t", "b"}), bytes(tb_def("a")), bytes(tb_def("b")),
       lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::View>(tx, "n", "d", "t"); })},
      {"live queries", key::table_lq_key_prefix("n", "d", "t").value(),
       key_of(key::TableLq{"n", "d", "t", lv1.id}), key_of(key::TableLq{"n", "d", "t", lv2.id}), bytes(lv1),
       bytes(lv2), lister([](Transaction& tx) { return kvs::catalogue::list<kvs::def::LiveQuery>(tx, "n", "d", "t"); })},
  };
}

// For each kind the list is asked for three times in one transaction: from the store, from the
// cache after a second definition was written, and from the store again after the entry was
// cleared.
TEST_F(DefsTest, AListingIsReadOncePerTransactionUntilItsEntryIsCleared) {
  for (auto& c : listing_cases()) {
    SCOPED_TRACE(c.name);
    seed({{c.first, c.first_val}});
    Transaction tx = begin(true);
    auto first = c.list(tx);
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    EXPECT_EQ(first->size, 1u);
    // Writing the key does not touch the cached list. Whoever adds a definition has to clear the
    // listing's entry if later calls in the transaction are to see it.
    ASSERT_TRUE(tx.set(c.second, c.second_val).has_value());  // a second definition in the range
    auto again = c.list(tx);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->identity, first->identity);  // the same shared list: nothing was read
    EXPECT_EQ(again->size, 1u);
    // A DEFINE drops the listing of its kind; the next call reads the range again.
    ASSERT_TRUE(tx.clear_cache_entry(c.cache_key).has_value());
    auto fresh = c.list(tx);
    ASSERT_TRUE(fresh.has_value()) << fresh.error().to_string();
    // The range now gives the committed first definition and this transaction's own uncommitted
    // second one, 1 + 1 = 2. This also proves that both keys lie inside the range.
    EXPECT_EQ(fresh->size, 2u);
    ASSERT_TRUE(tx.cancel().has_value());
    // The cancel already dropped the second definition, so only the seeded one has to be deleted
    // before the next case.
    Transaction clean = begin(true);
    ASSERT_TRUE(clean.del(c.first).has_value());
    ASSERT_TRUE(clean.commit().has_value());
  }
}

// Uses two listings of different kinds and owners, so that clearing a single entry would not be
// enough to pass.
TEST_F(DefsTest, ClearingTheWholeCacheMakesEveryListingReadAgain) {
  seed({{key_of(key::NamespaceUser{"n", "bob"}), bytes(us_def("bob"))},
        {key_of(key::DatabaseTable{"n", "d", "a"}), bytes(tb_def("a"))}});
  Transaction tx = begin(true);
  auto users = kvs::catalogue::list<kvs::def::NamespaceUser>(tx, "n").value();
  auto tables = kvs::catalogue::list<kvs::def::Table>(tx, "n", "d").value();
  // These two writes leave the cached lists as they are; without the clear below both listings
  // would still have one entry.
  ASSERT_TRUE(tx.set(key_of(key::NamespaceUser{"n", "eve"}), bytes(us_def("eve"))).has_value());
  ASSERT_TRUE(tx.set(key_of(key::DatabaseTable{"n", "d", "b"}), bytes(tb_def("b"))).has_value());
  transaction_cache_clear(tx);  // what a DEFINE or REMOVE does before it writes
  EXPECT_TRUE(tx.cache().empty());
  EXPECT_EQ(kvs::catalogue::list<kvs::def::NamespaceUser>(tx, "n").value()->size(), 2u);
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Table>(tx, "n", "d").value()->size(), 2u);
  EXPECT_EQ(users->size(), 1u);  // handed out earlier: unchanged and still valid
  EXPECT_EQ(tables->size(), 1u);
}

// The handles are declared outside the inner block, so they remain when the transaction is
// destroyed at its end. They share ownership of the decoded records and do not point into the
// transaction.
TEST_F(DefsTest, HandedOutDefinitionsOutliveTheirTransaction) {
  seed({{key_of(key::TableField{"n", "d", "t", "f"}), bytes(sql::DefineFieldStatement{})},
        {key_of(key::DatabaseTable{"n", "d", "t"}), bytes(tb_def("t"))}});
  SharedDefs<sql::DefineFieldStatement> fields;
  SharedDef<sql::DefineTableStatement> table;
  {
    Transaction tx = begin(false);
    fields = kvs::catalogue::list<kvs::def::Field>(tx, "n", "d", "t").value();
    table = kvs::catalogue::get_cached<kvs::def::Table>(tx, "n", "d", "t").value();
    // Compares the pointers, not the contents: the second call must hand out the same list.
    EXPECT_EQ(kvs::catalogue::list<kvs::def::Field>(tx, "n", "d", "t").value(), fields);
  }
  EXPECT_EQ(fields.use_count(), 2);  // the transaction's reference went with it; the store's shared one stays
  EXPECT_EQ(fields->size(), 1u);
  EXPECT_EQ(table->name.value, "t");
}

// An empty range is an answer too, unlike a missing single definition. The table created below is
// therefore not listed in this transaction until the entry is cleared.
TEST_F(DefsTest, AnEmptyListingIsCachedToo) {
  Transaction tx = begin(true);
  auto none = kvs::catalogue::list<kvs::def::Table>(tx, "n", "d");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE((*none)->empty());
  ASSERT_TRUE(kvs::catalogue::ensure<kvs::def::Table>(tx, "n", "d", "t", false).has_value());  // creation on demand invalidates nothing
  auto still = kvs::catalogue::list<kvs::def::Table>(tx, "n", "d");
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(still->get(), none->get());
  EXPECT_TRUE((*still)->empty());
}

// Checks the order of a listing and that it does not take in definitions of a neighbour: a table
// whose name starts with the same letters, or a second database.
TEST_F(DefsTest, ListingsAreInByteOrderOfNamesAndKeepToTheirOwner) {
  std::vector<KeyVal> pairs;
  // Written out of order on purpose. Sorted by bytes, 'A' (0x41) comes before 'a' (0x61), and
  // "t10" before "t2" because '1' is less than '2'. "t1" comes before "t10", since its terminator
  // 0x00 is less than '0'.
  for (std::string n : {"t2", "a", "t10", "A", "t1"}) {
    pairs.emplace_back(key_of(key::DatabaseTable{"n", "d", n}), bytes(tb_def(n)));
  }
  // Table "t2" begins with the name "t". The terminator after the name keeps the two apart: the
  // range for "t" goes on with 0x00 where the keys of "t2" have '2'.
  sql::DefineFieldStatement of_t, of_t2;
  of_t.what.value = "t";
  of_t2.what.value = "t2";
  pairs.emplace_back(key_of(key::TableField{"n", "d", "t", "f"}), bytes(of_t));
  pairs.emplace_back(key_of(key::TableField{"n", "d", "t2", "f"}), bytes(of_t2));
  // A table of database "e"; it must not show up among the tables of "d".
  pairs.emplace_back(key_of(key::DatabaseTable{"n", "e", "other"}), bytes(tb_def("other")));
  seed(pairs);

  Transaction tx = begin(false);
  std::vector<std::string> names;
  for (const auto& t : *kvs::catalogue::list<kvs::def::Table>(tx, "n", "d").value()) names.push_back(t.name.value);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "t1", "t10", "t2"}));
  auto fields = kvs::catalogue::list<kvs::def::Field>(tx, "n", "d", "t").value();
  ASSERT_EQ(fields->size(), 1u);
  EXPECT_EQ(fields->front().what.value, "t");
}

// Root users are the exception to the cached listings. Two calls give separate lists with equal
// contents, and a user written in between is seen without clearing anything.
TEST_F(DefsTest, RootUsersAreReadOnEveryCall) {
  seed({{key_of(key::User{"root"}), bytes(us_def("root"))}});
  Transaction tx = begin(true);
  auto first = kvs::catalogue::list<kvs::def::RootUser>(tx);
  ASSERT_TRUE(first.has_value());
  auto second = kvs::catalogue::list<kvs::def::RootUser>(tx);
  ASSERT_TRUE(second.has_value());
  // Both lists are still held here, so different addresses mean that two lists were built.
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ(**first, **second);
  ASSERT_TRUE(tx.set(key_of(key::User{"admin"}), bytes(us_def("admin"))).has_value());
  EXPECT_EQ(kvs::catalogue::list<kvs::def::RootUser>(tx).value()->size(), 2u);
  EXPECT_TRUE(tx.cache().empty());
}

// ---- plain lookups ----

struct NotFoundCase {
  // One plain lookup in an empty store, with the error kind and the text expected from it.
  const char* name;
  std::function<Result<void>(Transaction&)> get;
  Kind kind;
  std::string text;
};

// The kind and the text are checked separately, since the text alone does not carry everything: a
// missing database user names the database but leaves out the namespace.
TEST_F(DefsTest, PlainLookupsNameWhatIsMissing) {
  const std::vector<NotFoundCase> cases = {
      {"root user", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::RootUser>(tx, "bob"); }), Kind::UserRootNotFound,
       "The root user 'bob' does not exist"},
      {"namespace user", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::NamespaceUser>(tx, "test", "bob"); }),
       Kind::UserNsNotFound, "The user 'bob' does not exist in the namespace 'test'"},
      {"database user", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::DatabaseUser>(tx, "test", "app", "bob"); }),
       Kind::UserDbNotFound, "The user 'bob' does not exist in the database 'app'"},
      {"scope", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Scope>(tx, "test", "app", "account"); }), Kind::ScNotFound,
       "The scope 'account' does not exist"},
      {"table", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Table>(tx, "test", "app", "person"); }), Kind::TbNotFound,
       "The table 'person' does not exist"},
      {"namespace", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Namespace>(tx, "test"); }), Kind::NsNotFound,
       "The namespace 'test' does not exist"},
      {"database", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Database>(tx, "test", "app"); }), Kind::DbNotFound,
       "The database 'app' does not exist"},
      {"analyzer", drop([](Transaction& tx) { return kvs::catalogue::get<kvs::def::Analyzer>(tx, "test", "app", "simple"); }),
       Kind::AzNotFound, "The analyzer 'simple' does not exist"},
  };
  // One read-only transaction serves the whole table, so a failed lookup must also leave it usable
  // for the next one.
  Transaction tx = begin(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.get(tx);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().to_string(), c.text);
  }
  const auto missing = kvs::catalogue::get<kvs::def::DatabaseUser>(tx, "test", "app", "bob");
  ASSERT_FALSE(missing.has_value());
  // get_if gives the typed details of the error, or null when the error is of another kind, hence
  // the check before it is used.
  const auto* db_user = missing.error().get_if<err::UserDbNotFound>();
  ASSERT_NE(db_user, nullptr);
  EXPECT_EQ(db_user->ns, "test");  // carried, though the text does not show it
}

// The user is stored at the namespace level only. The root lookup and the lookup in a database of
// that same namespace must both miss it: levels do not fall back to one another.
TEST_F(DefsTest, EachUserLevelHasItsOwnKey) {
  seed({{key_of(key::NamespaceUser{"test", "bob"}), bytes(us_def("bob"))}});
  Transaction tx = begin(false);
  EXPECT_EQ(kvs::catalogue::get<kvs::def::NamespaceUser>(tx, "test", "bob").value().name.value, "bob");
  EXPECT_EQ(kvs::catalogue::get<kvs::def::RootUser>(tx, "bob").error().kind(), Kind::UserRootNotFound);
  EXPECT_EQ(kvs::catalogue::get<kvs::def::DatabaseUser>(tx, "test", "app", "bob").error().kind(), Kind::UserDbNotFound);
}

// A plain lookup decodes a value of its own on each call. The scope is only written in this
// transaction and not committed, so finding it also shows that lookups read the transaction's own
// writes.
TEST_F(DefsTest, PlainLookupsGiveIndependentValuesAndSeeTheTransactionsWrites) {
  Transaction tx = begin(true);
  ASSERT_TRUE(tx.set(key_of(key::DatabaseScope{"test", "app", "account"}),
                     named_bytes<sql::DefineScopeStatement>("account"))
                  .has_value());
  auto a = kvs::catalogue::get<kvs::def::Scope>(tx, "test", "app", "account");
  ASSERT_TRUE(a.has_value());
  // Changes the caller's copy. The next lookup must still give "account", which it would not if
  // the two shared a record.
  a->name.value = "changed";
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Scope>(tx, "test", "app", "account").value().name.value, "account");
  EXPECT_TRUE(tx.cache().empty());
}

// ---- created on demand ----

struct EnsureCase {
  // One ensure call with what it should find or create. Fresh and existing must be different
  // bytes, because the strict mode test tells creation from reuse by comparing the stored bytes.
  const char* name;
  Key key;
  Val fresh;  // the stored bytes of the definition created on demand
  Val existing;
  std::function<Result<std::string>(Transaction&, bool strict)> ensure;  // the answered name
  Kind missing;
};

// The plain ensure gives a definition and the cached one a shared pointer to it. The requires test
// picks the matching member access at compile time, so both reduce to the name and fit one
// function type.
template <class F>
std::function<Result<std::string>(Transaction&, bool)> named(F f) {
  return [f](Transaction& tx, bool strict) -> Result<std::string> {
    auto d = TRY(f(tx, strict));
    if constexpr (requires { d->name; }) {
      return d->name.value;
    } else {
      return d.name.value;
    }
  };
}

std::vector<EnsureCase> ensure_cases() {
  // Keys and fresh records are spelled out as bytes instead of being built with the encoders. A
  // change in an encoder would otherwise alter both sides of the comparison and go unnoticed.
  const Key ns_key = hex("2F 21 6E 73 74 65 73 74 00");
  const Key db_key = hex("2F 2A 74 65 73 74 00 21 64 62 61 70 70 00");
  const Key tb_key = hex("2F 2A 74 65 73 74 00 2A 61 70 70 00 21 74 62 70 65 72 73 6F 6E 00");
  const Val ns_fresh = hex("01 00 01 04 74 65 73 74 00");
  const Val db_fresh = hex("01 00 01 03 61 70 70 00 00");
  const Val tb_fresh = hex("01 00 01 06 70 65 72 73 6F 6E 00 00 00 01 01 00 01 00 01 00 01 00 00 00");
  auto ns_stored = ns_def("test");
  // The id and the comment make the existing namespace differ from the fresh one; the id alone
  // does it for the database, and the select permission set by tb_def for the table.
  ns_stored.id = 7;
  ns_stored.comment = sql::Strand{"kept"};
  auto db_stored = db_def("app");
  db_stored.id = 3;
  // Each level appears twice with the same key and bytes, once plain and once cached, so both
  // forms are held to the same behaviour in the store.
  return {
      {"namespace", ns_key, ns_fresh, bytes(ns_stored),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure<kvs::def::Namespace>(tx, "test", s); }), Kind::NsNotFound},
      {"database", db_key, db_fresh, bytes(db_stored),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure<kvs::def::Database>(tx, "test", "app", s); }), Kind::DbNotFound},
      {"table", tb_key, tb_fresh, bytes(tb_def("person")),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure<kvs::def::Table>(tx, "test", "app", "person", s); }),
       Kind::TbNotFound},
      {"cached namespace", ns_key, ns_fresh, bytes(ns_stored),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure_cached<kvs::def::Namespace>(tx, "test", s); }), Kind::NsNotFound},
      {"cached database", db_key, db_fresh, bytes(db_stored),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure_cached<kvs::def::Database>(tx, "test", "app", s); }),
       Kind::DbNotFound},
      {"cached table", tb_key, tb_fresh, bytes(tb_def("person")),
       named([](Transaction& tx, bool s) { return kvs::catalogue::ensure_cached<kvs::def::Table>(tx, "test", "app", "person", s); }),
       Kind::TbNotFound},
  };
}

// The first call may create, the second runs strict and so fails if the first one's write cannot
// be seen in the same transaction.
TEST_F(DefsTest, AMissingDefinitionIsCreatedWithExactlyItsNameAndIsFoundAgain) {
  for (auto& c : ensure_cases()) {
    SCOPED_TRACE(c.name);
    Transaction tx = begin(true);
    auto made = c.ensure(tx, false);
    ASSERT_TRUE(made.has_value()) << made.error().to_string();
    auto again = c.ensure(tx, true);  // finds the first call's write; strict does not matter now
    ASSERT_TRUE(again.has_value()) << again.error().to_string();
    EXPECT_EQ(*again, *made);
    ASSERT_TRUE(tx.commit().has_value());
    EXPECT_EQ(committed(c.key), c.fresh);  // byte for byte
    // Only this level was written.
    Transaction look = begin(false);
    // The bounds take in the keys this test writes, which begin with 2F. A database or table
    // creation that also added the levels above it would give more than one pair.
    auto all = look.get_range(hex("00"), hex("FF"));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 1u);
    ASSERT_TRUE(look.cancel().has_value());
    // The next case counts the pairs in the whole store, so the record committed here has to go
    // first.
    Transaction clean = begin(true);
    ASSERT_TRUE(clean.del(c.key).has_value());
    ASSERT_TRUE(clean.commit().has_value());
  }
}

// A definition made on demand has a name and nothing that would open access. The namespace and
// table come from the plain call, the database from the cached one, so both forms are looked at.
TEST_F(DefsTest, CreatedDefinitionsCarryNoIdAndGrantNothing) {
  Transaction tx = begin(true);
  auto ns = kvs::catalogue::ensure<kvs::def::Namespace>(tx, "test", false).value();
  EXPECT_FALSE(ns.id.has_value());
  EXPECT_FALSE(ns.comment.has_value());
  auto db = kvs::catalogue::ensure_cached<kvs::def::Database>(tx, "test", "app", false).value();
  EXPECT_FALSE(db->id.has_value());
  EXPECT_FALSE(db->changefeed.has_value());
  auto tb = kvs::catalogue::ensure<kvs::def::Table>(tx, "test", "app", "person", false).value();
  EXPECT_FALSE(tb.id.has_value());
  EXPECT_FALSE(tb.drop);
  EXPECT_FALSE(tb.full);
  EXPECT_FALSE(tb.view.has_value());
  // Given the type sql::Permission so that the four-part comparison value below can be built from
  // it. A created table must deny each of the four.
  const sql::Permission none = sql::Permission::None{};
  EXPECT_EQ(tb.permissions, (sql::Permissions{none, none, none, none}));
  // Read back through the store, the same record.
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Table>(tx, "test", "app", "person").value(), tb);
}

// strict x read-only/writable x present/missing, for every level, plain and cached.
TEST_F(DefsTest, StrictModeAndWritability) {
  // Stored means an existing record was returned, Created that a new one was written. Both are
  // successes for the caller and differ only in what the store holds afterwards.
  enum class Expect { Stored, Created, NotFound, Readonly };
  struct Row {
    bool present, strict, writable;
    Expect expect;
  };
  // The 2 x 2 x 2 = 8 combinations. A present definition is returned whatever the other two say.
  // For a missing one strictness is decided first: strict and read-only gives NotFound, and only
  // the non-strict read-only row gets as far as the refused write.
  const std::vector<Row> rows = {
      {true, false, true, Expect::Stored},       {true, true, true, Expect::Stored},
      {true, false, false, Expect::Stored},      {true, true, false, Expect::Stored},
      {false, false, true, Expect::Created},     {false, true, true, Expect::NotFound},
      {false, false, false, Expect::Readonly},   {false, true, false, Expect::NotFound},
  };
  for (auto& c : ensure_cases()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << c.name << " present=" << row.present << " strict=" << row.strict
                                        << " writable=" << row.writable);
      // Seeded only for the present rows; the absent ones rely on the delete at the end of the
      // previous round.
      if (row.present) seed({{c.key, c.existing}});
      Transaction tx = begin(row.writable);
      auto r = c.ensure(tx, row.strict);
      // Stored and Created share a branch because the returned name is the same in both. The
      // switch over the committed bytes further down separates them.
      switch (row.expect) {
        case Expect::Stored:
        case Expect::Created:
          ASSERT_TRUE(r.has_value()) << r.error().to_string();
          break;
        case Expect::NotFound:
          ASSERT_FALSE(r.has_value());
          EXPECT_EQ(r.error().kind(), c.missing);
          break;
        case Expect::Readonly:
          ASSERT_FALSE(r.has_value());
          EXPECT_EQ(r.error().to_string(), "Couldn't write to a read only transaction");
          break;
      }
      // Writable transactions are committed even when ensure failed, so a record written before
      // the error would be found in the store below.
      if (row.writable) {
        ASSERT_TRUE(tx.commit().has_value());
      } else {
        ASSERT_TRUE(tx.cancel().has_value());
      }
      const std::optional<Val> after = committed(c.key);
      switch (row.expect) {
        case Expect::Stored: EXPECT_EQ(after, c.existing); break;  // returned as stored, not rewritten
        case Expect::Created: EXPECT_EQ(after, c.fresh); break;
        default: EXPECT_FALSE(after.has_value()); break;          // nothing written
      }
      // Runs after each row, also when nothing was stored, so deleting an absent key has to
      // succeed.
      Transaction clean = begin(true);
      ASSERT_TRUE(clean.del(c.key).has_value());
      ASSERT_TRUE(clean.commit().has_value());
    }
  }
}

// Being ended takes precedence over strictness: even a strict ensure must not report the
// definition as missing when it could no longer look for it.
TEST_F(DefsTest, EnsuresOnAnEndedTransactionAreTxFinished) {
  for (auto& c : ensure_cases()) {
    for (bool strict : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << " strict=" << strict);
      Transaction tx = begin(true);
      ASSERT_TRUE(tx.cancel().has_value());
      auto r = c.ensure(tx, strict);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind(), Kind::TxFinished);
    }
  }
}

// The created definition is an ordinary write of its transaction and goes with it on cancel.
TEST_F(DefsTest, ACreationThatIsCancelledLeavesNothing) {
  Transaction tx = begin(true);
  ASSERT_TRUE(kvs::catalogue::ensure<kvs::def::Namespace>(tx, "test", false).has_value());
  ASSERT_TRUE(tx.cancel().has_value());
  Transaction next = begin(false);
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Namespace>(next, "test").error().kind(), Kind::NsNotFound);
}

// The call that creates a definition returns the new record but puts nothing in the cache. The
// first cached lookup afterwards decodes the written bytes, and only that record is then shared.
TEST_F(DefsTest, ACreatedDefinitionIsNotCachedButReadBackOnce) {
  Transaction tx = begin(true);
  auto made = kvs::catalogue::ensure_cached<kvs::def::Database>(tx, "test", "app", false);
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(tx.cache().empty());
  auto read = kvs::catalogue::get_cached<kvs::def::Database>(tx, "test", "app");
  ASSERT_TRUE(read.has_value());
  // The created record is still held, so a different address means a separately decoded one; the
  // next line checks that its contents came back the same.
  EXPECT_NE(read->get(), made->get());
  EXPECT_EQ(**read, **made);
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Database>(tx, "test", "app").value().get(), read->get());
  // The namespace was neither read into the cache nor created.
  EXPECT_EQ(kvs::catalogue::get<kvs::def::Namespace>(tx, "test").error().kind(), Kind::NsNotFound);
}

// Goes through the check in stages, adding definitions between them, and uses the cache size to
// see how far each call got. Each stage begins a new transaction after its seed.
TEST_F(DefsTest, CheckTargetDefined) {
  Transaction loose = begin(false);
  // Without strict the check passes even though nothing is defined.
  EXPECT_TRUE(kvs::catalogue::check_target_defined(loose, "test", "app", "person", false).has_value());
  EXPECT_TRUE(loose.cache().empty());  // nothing read
  // All three levels are missing, and the namespace is the one reported, so the check goes from
  // the top down and stops at the first gap.
  EXPECT_EQ(kvs::catalogue::check_target_defined(loose, "test", "app", "person", true).error().kind(), Kind::NsNotFound);

  seed({{key_of(key::Namespace{"test"}), bytes(ns_def("test"))}});
  Transaction tx = begin(false);
  auto r = kvs::catalogue::check_target_defined(tx, "test", "app", "person", true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The database 'app' does not exist");
  EXPECT_EQ(tx.cache().size(), 1u);  // the namespace found on the way stays cached

  seed({{key_of(key::DatabaseAlias{"test", "app"}), bytes(db_def("app"))},
        {key_of(key::DatabaseTable{"test", "app", "person"}), bytes(tb_def("person"))}});
  Transaction ok = begin(false);
  EXPECT_TRUE(kvs::catalogue::check_target_defined(ok, "test", "app", "person", true).has_value());
  // Namespace, database and table, one entry each.
  EXPECT_EQ(ok.cache().size(), 3u);
}

// What the app's first save runs into: nothing defined yet, not strict.
TEST_F(DefsTest, TheFirstSaveCreatesTheAppsNamespaceDatabaseAndTable) {
  // One writable transaction carries the whole sequence. Each ensure writes only its own level, so
  // a caller that wants all three has to ask for all three.
  Transaction tx = begin(true);
  // The miss is not remembered, which is what lets the later ensure and lookups find the table.
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Table>(tx, "tolvane_ns", "tolvane_db", "room").error().kind(), Kind::TbNotFound);
  ASSERT_TRUE(kvs::catalogue::ensure_cached<kvs::def::Namespace>(tx, "tolvane_ns", false).has_value());
  ASSERT_TRUE(kvs::catalogue::ensure_cached<kvs::def::Database>(tx, "tolvane_ns", "tolvane_db", false).has_value());
  auto room = kvs::catalogue::ensure_cached<kvs::def::Table>(tx, "tolvane_ns", "tolvane_db", "room", false);
  ASSERT_TRUE(room.has_value()) << room.error().to_string();
  EXPECT_EQ((*room)->name.value, "room");
  ASSERT_TRUE(tx.commit().has_value());

  Transaction next = begin(false);
  // Strict, so it passes only if the commit stored all three levels.
  EXPECT_TRUE(kvs::catalogue::check_target_defined(next, "tolvane_ns", "tolvane_db", "room", true).has_value());
  // The two stars go through the result and the shared pointer, so the records are compared by
  // content: the one read from the store against the one handed out at creation.
  EXPECT_EQ(**kvs::catalogue::get_cached<kvs::def::Table>(next, "tolvane_ns", "tolvane_db", "room"), **room);
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Namespace>(next).value()->front().name.value, "tolvane_ns");
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Database>(next, "tolvane_ns").value()->front().name.value, "tolvane_db");
}

// Clearing only touches the transaction's own memory and does not need a live store transaction.
// It succeeds for a key without an entry and after the transaction has ended.
TEST_F(DefsTest, ClearingACacheEntryNeverFails) {
  Transaction tx = begin(false);
  EXPECT_TRUE(tx.clear_cache_entry(hex("2F 00")).has_value());  // no such entry
  // The store has no namespaces, but the empty listing is cached all the same, so there is an
  // entry to clear after the cancel.
  ASSERT_TRUE(kvs::catalogue::list<kvs::def::Namespace>(tx).has_value());
  ASSERT_TRUE(tx.cancel().has_value());
  EXPECT_TRUE(tx.clear_cache_entry(key::key_ns_prefix()).has_value());  // ended: still fine
  EXPECT_TRUE(tx.cache().empty());
}

// The cached answers go with the move. The old object must behave like an ended transaction and
// not answer from a leftover entry, while the new one goes on working.
TEST_F(DefsTest, AMovedFromTransactionRemembersNothing) {
  seed({{key_of(key::Namespace{"test"}), bytes(ns_def("test"))}});
  Transaction tx = begin(false);
  ASSERT_TRUE(kvs::catalogue::get_cached<kvs::def::Namespace>(tx, "test").has_value());
  Transaction moved = std::move(tx);
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Namespace>(tx, "test").error().kind(), Kind::TxFinished);  // NOLINT: use after move
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Namespace>(tx).error().kind(), Kind::TxFinished);
  EXPECT_TRUE(tx.clear_cache_entry(key::key_ns_prefix()).has_value());
  EXPECT_TRUE(kvs::catalogue::get_cached<kvs::def::Namespace>(moved, "test").has_value());
}

// The transaction is writable so that the ensure call fails because of the name and not because
// writing is refused.
TEST_F(DefsTest, AnUnencodableNameIsAnError) {
  Transaction tx = begin(true);
  // A NUL cannot be written in a name; an empty name can (it is its terminator alone).
  EXPECT_EQ(kvs::catalogue::get_cached<kvs::def::Table>(tx, "test", std::string_view("a\0p", 3), "t").error().kind(), Kind::Encode);
  EXPECT_EQ(kvs::catalogue::ensure<kvs::def::Namespace>(tx, std::string_view("a\0b", 3), false).error().kind(), Kind::Encode);
  EXPECT_EQ(kvs::catalogue::list<kvs::def::Table>(tx, std::string_view("n\0", 2), "app").error().kind(), Kind::Encode);
  // The refused ensure must not have written anything, so the whole range is still empty.
  EXPECT_TRUE(tx.get_range(hex("00"), hex("FF")).value().empty());
}

// ---- ranges and scan conversions ----

TEST(DefinitionRanges, Bytes) {
  // The result is kept as a Result and not unwrapped, so a range that cannot be built fails its
  // own row under its own trace.
  struct Case {
    const char* name;
    Result<Key> got;
    const char* want;
  };
  // The wanted bytes are written out by hand. For "ns" the databases begin at 2F 2A, then 6E 73 00
  // for the name and its terminator, then the marker 21 64 62 and 00; the end has FF in place of
  // that last 00.
  const std::vector<Case> cases = {
      {"namespace tokens", namespace_token_key_prefix("ns"), "2F 2A 6E 73 00 21 74 6B 00"},
      {"namespace tokens end", namespace_token_key_suffix("ns"), "2F 2A 6E 73 00 21 74 6B FF"},
      {"namespace users", namespace_user_key_prefix("ns"), "2F 2A 6E 73 00 21 75 73 00"},
      {"databases", namespace_database_key_prefix("ns"), "2F 2A 6E 73 00 21 64 62 00"},
      {"databases end", namespace_database_key_suffix("ns"), "2F 2A 6E 73 00 21 64 62 FF"},
      {"database users", database_user_key_prefix("n", "d"), "2F 2A 6E 00 2A 64 00 21 75 73 00"},
      {"database users end", database_user_key_suffix("n", "d"), "2F 2A 6E 00 2A 64 00 21 75 73 FF"},
      {"database tokens", database_token_key_prefix("n", "d"), "2F 2A 6E 00 2A 64 00 21 74 6B 00"},
      {"scope tokens", scope_token_key_prefix("n", "d", "s"), "2F 2A 6E 00 2A 64 00 B1 73 00 21 74 6B 00"},
      {"scope tokens end", scope_token_key_suffix("n", "d", "s"), "2F 2A 6E 00 2A 64 00 B1 73 00 21 74 6B FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got.has_value());
    EXPECT_EQ(*c.got, hex(c.want));
  }
  EXPECT_EQ(namespace_token_key_prefix(std::string_view("n\0s", 3)).error().kind(), Kind::Encode);
  // An empty name adds only its terminator, so 00 follows 2F 2A directly.
  EXPECT_EQ(namespace_token_key_prefix("").value(), hex("2F 2A 00 21 74 6B 00"));
  EXPECT_EQ(bytes_push(hex("2F 2A"), 0xFF), hex("2F 2A FF"));
}

// The conversion looks at values only. The keys given here are out of order and one is empty, yet
// the list must follow the order of the pairs.
TEST(DefinitionsFromKv, DecodesInOrderIgnoringKeysAndFailsWhole) {
  EXPECT_TRUE(tables_from_kv({}).value().empty());
  // The first two values are identical and both must be kept: duplicates are not merged.
  std::vector<KeyVal> pairs = {{hex("FF FF"), bytes(tb_def("x"))}, {hex(""), bytes(tb_def("x"))},
                               {hex("01"), bytes(tb_def("y"))}};
  // Passed as an lvalue, so the function works on a copy and pairs can be used again below.
  auto listed = tables_from_kv(pairs);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0], (*listed)[1]);
  EXPECT_EQ((*listed)[2].name.value, "y");
  // Placed between good values, at index 1, so the failure must discard the entry decoded before
  // it and must not skip ahead to those after it.
  pairs.insert(pairs.begin() + 1, KeyVal{hex("02"), kDamaged});
  auto broken = tables_from_kv(pairs);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), Kind::Revision);
}

}  // namespace engine_kvs_definitions_test
}  // namespace tolvane::kvs
