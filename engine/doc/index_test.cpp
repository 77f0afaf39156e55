/*
 * Runs CREATE, UPDATE and DELETE statements through document processing and checks what they leave
 * in the index entries. An index definition is put straight into the store, a statement is then
 * processed against the record as stored at that moment, and the entries are read back and
 * compared as text. Definitions, records and entries all pass through one transaction held by the
 * fixture, so a later step in a test sees what the earlier ones wrote. The order of steps
 * therefore matters: a record written before its index is defined has no entry in it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dbs/force.h"
#include "engine/dbs/processor_reads.h"
#include "engine/doc/document.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/index_entry.h"
#include "engine/key/database.h"
#include "engine/kvs/definitions_from_kv.h"
#include "engine/key/index.h"
#include "engine/key/table.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::doc {
namespace engine_doc_index_test {

using sql::Value;
using test::thing;

// S must be the kind of the first statement in the text: std::get throws on another kind, and
// at(0) throws when there is no statement.
template <class S>
S parse_one(std::string_view text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().to_string());
  return std::get<S>(q->value.statements.at(0));
}

// Goes through a RETURN statement because the parser takes whole statements. The value is what was
// parsed, with nothing evaluated, so it suits plain literals such as "[1, 'x']".
Value literal_value(std::string_view text) {
  return parse_one<sql::OutputStatement>("RETURN " + std::string(text)).what;
}

// Adds to the iteration fixture an acting user and helpers to define an index, process one
// statement on one record, and read entries back as text.
class IndexStepTest : public test::IterationTest {
 protected:
  void SetUp() override {
    IterationTest::SetUp();
    iam::Auth a;
    // The statements run as an Owner at root level, so that these tests exercise index handling
    // with a privileged user.
    a.actor.res = iam::Resource{"ann", iam::ResourceKind::Actor, iam::Level::Root{}};
    a.actor.roles = {iam::Role::Owner};
    opt_ = std::move(opt_).with_auth(std::make_shared<const iam::Auth>(std::move(a)));
  }
  // The index definition written straight to the store, as DEFINE INDEX would.
  sql::DefineIndexStatement define_index(std::string_view query) {
    auto def = std::get<sql::DefineIndexStatement>(parse_one<sql::DefineStatement>(query));
    // Stores the definition and nothing more: records already in the table get no entries from it.
    // The forced index test depends on this.
    put_raw(key::IndexDefinition{"test", "test", def.what.value, def.name.value}.encode().value(),
            sql::stored::index_definition_to_bytes(def).value());
    return def;
  }
  template <class S>
  std::string run(std::string_view query, const sql::Thing& t) {
    // The id in the query text is not used to find the record; t is, so a caller must pass the id
    // that its query names.
    const S stm = parse_one<S>(query);
    // Reads the record as it stands in the shared transaction, which gives the processing the old
    // values. An update from 'a' to 'b' can only remove the entry of 'a' because of them.
    auto rec = dbs::ProcessedRecord::of(dbs::read_record(opt_, *txn_, t.tb, t.id).value(), t);
    auto r = Document::process(dbs::Frame(ctx_, opt_, *txn_), dbs::IterationStatement(stm), std::move(rec));
    if (r) return "ok";
    if (r.error().is<err::Ignore>()) return "no output";  // DELETE answers nothing
    // The error's name is put before its text, so an expected string pins down both the kind of
    // error and its message.
    return std::string(r.error().name()) + ": " + r.error().to_string();
  }
  // Every entry of the index in key order, as "holder" texts.
  std::vector<std::string> holders(const sql::DefineIndexStatement& ix) {
    // The prefix and suffix keys bound the range that holds this index's entries alone, so other
    // indexes on the same table do not show up.
    const auto b = key::key_index_prefix("test", "test", ix.what.value, ix.name.value).value();
    const auto e = key::key_index_suffix("test", "test", ix.what.value, ix.name.value).value();
    const auto pairs = txn_->lock()->get_range(b, e).value();
    std::vector<std::string> out;
    // The record id comes from the entry's value, not its key. A record with several entries is
    // therefore listed several times.
    for (const auto& [k, v] : pairs) out.push_back(sql::display(idx::index_entry_thing(v).value()));
    return out;
  }
  // The record stored under the entry of `fd` (a literal array), or "absent".
  std::string entry(const sql::DefineIndexStatement& ix, std::string_view fd, const sql::Thing* rid = nullptr) {
    // The literal holds one value per index column, in column order, so even a single column needs
    // an array: "['a']".
    const Value arr = literal_value(fd);
    const auto& values = std::get<sql::Array>(arr.variant()).values;
    // Without a record id the key is made of the values alone, which is how a unique index finds
    // its one holder. A plain index needs the id as well, since several records can share a value
    // there.
    const auto k = idx::index_entry_key("test", "test", ix, values, rid ? &rid->id : nullptr).value();
    auto held = txn_->lock()->get(k).value();
    if (!held) return "absent";
    return sql::display(idx::index_entry_thing(*held).value());
  }
};

TEST_F(IndexStepTest, UniqueEntryFollowsCreateUpdateAndDelete) {
  const auto ix = define_index("DEFINE INDEX email ON person FIELDS email UNIQUE");
  const auto p1 = thing("person", 1);
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET email = 'a'", p1), "ok");
  EXPECT_EQ(entry(ix, "['a']"), "person:1");
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1 SET email = 'b'", p1), "ok");
  // The update has to remove the entry of the old value as well as write the new one, or 'a' would
  // stay taken.
  EXPECT_EQ(entry(ix, "['a']"), "absent");
  EXPECT_EQ(entry(ix, "['b']"), "person:1");
  ASSERT_EQ(run<sql::DeleteStatement>("DELETE person:1", p1), "no output");
  EXPECT_TRUE(holders(ix).empty());
}

TEST_F(IndexStepTest, UniqueConflictNamesIndexValueAndHolder) {
  const auto one = define_index("DEFINE INDEX age ON person FIELDS age UNIQUE");
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:one SET age = 30", thing("person", "one")), "ok");
  // With a single column the message shows the bare value, 30, and not [30].
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:two SET age = 30", thing("person", "two")),
            "IndexExists: Database index `age` already contains 30, with record `person:one`");
  // The refused write must leave the first holder's entry as it was.
  EXPECT_EQ(holders(one), (std::vector<std::string>{"person:one"}));
}

TEST_F(IndexStepTest, UniqueConflictOverTwoColumnsShowsTheArray) {
  define_index("DEFINE INDEX pair ON person FIELDS age, tag UNIQUE");
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:one SET age = 30, tag = 'x'", thing("person", "one")), "ok");
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:two SET age = 30, tag = 'x'", thing("person", "two")),
            "IndexExists: Database index `pair` already contains [30, 'x'], with record `person:one`");
  // Sharing one column is no conflict: [30, 'y'] differs from [30, 'x'] in the second value.
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:three SET age = 30, tag = 'y'", thing("person", "three")), "ok");
}

TEST_F(IndexStepTest, UniqueIndexSkipsMissingValuesAndFreesMovedOnes) {
  const auto ix = define_index("DEFINE INDEX email ON person FIELDS email UNIQUE");
  // Records without the field hold no entry, so any number of them may exist.
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1", thing("person", 1)), "ok");
  // An explicit NULL is treated like a missing field here: neither makes an entry in a unique
  // index.
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:2 SET email = NULL", thing("person", 2)), "ok");
  EXPECT_TRUE(holders(ix).empty());
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1 SET email = 'a'", thing("person", 1)), "ok");
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1 SET email = 'b'", thing("person", 1)), "ok");
  // The value person:1 gave up is free for another record.
  EXPECT_EQ(run<sql::UpdateStatement>("UPDATE person:2 SET email = 'a'", thing("person", 2)), "ok");
  EXPECT_EQ(entry(ix, "['a']"), "person:2");
}

TEST_F(IndexStepTest, PlainIndexHoldsOneEntryPerRecordAndValue) {
  const auto ix = define_index("DEFINE INDEX tags ON person FIELDS tags");
  const auto p1 = thing("person", 1);
  const auto p2 = thing("person", 2);
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET tags = ['a', 'b']", p1), "ok");
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:2 SET tags = ['a']", p2), "ok");
  EXPECT_EQ(entry(ix, "['a']", &p1), "person:1");
  EXPECT_EQ(entry(ix, "['b']", &p1), "person:1");
  EXPECT_EQ(entry(ix, "['a']", &p2), "person:2");
  // Entries sort by value first and by record id second: 'a' of person:1, 'a' of person:2, then
  // 'b' of person:1.
  EXPECT_EQ(holders(ix), (std::vector<std::string>{"person:1", "person:2", "person:1"}));
  // Going from ['a', 'b'] to ['b', 'c'] drops the entry of 'a', adds that of 'c' and must keep
  // 'b'.
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1 SET tags = ['b', 'c']", p1), "ok");
  EXPECT_EQ(entry(ix, "['a']", &p1), "absent");
  EXPECT_EQ(entry(ix, "['c']", &p1), "person:1");
  ASSERT_EQ(run<sql::DeleteStatement>("DELETE person:1", p1), "no output");
  EXPECT_EQ(holders(ix), (std::vector<std::string>{"person:2"}));
}

TEST_F(IndexStepTest, RepeatedElementsAndNullsAreAccepted) {
  const auto plain = define_index("DEFINE INDEX tags ON person FIELDS tags");
  const auto uniq = define_index("DEFINE INDEX codes ON person FIELDS codes UNIQUE");
  const auto p1 = thing("person", 1);
  // The second 7 leads to the same unique key as the first, and a record must not conflict with
  // itself. Likewise the two 'a' elements share one plain entry.
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:1 SET tags = ['a', 'a', NULL], codes = [7, 7]", p1), "ok");
  EXPECT_EQ(entry(plain, "['a']", &p1), "person:1");
  // A plain index does store an entry for NULL, whereas a unique index skips a row of values that
  // are all missing or null.
  EXPECT_EQ(entry(plain, "[NULL]", &p1), "person:1");
  EXPECT_EQ(entry(uniq, "[7]"), "person:1");
  ASSERT_EQ(run<sql::DeleteStatement>("DELETE person:1", p1), "no output");
  EXPECT_TRUE(holders(plain).empty());
  EXPECT_TRUE(holders(uniq).empty());
}

// Array columns are not multiplied out. The walk starts at [1, 'x'], moves the first column to its
// end with [2, 'x'], then moves the second with [2, 'y']. Two arrays of two elements thus give 2 +
// 2 - 1 = 3 entries, and [1, 'y'] is never reached.
TEST_F(IndexStepTest, TwoArrayColumnsAreWalkedOneAfterTheOther) {
  const auto ix = define_index("DEFINE INDEX pair ON person FIELDS a, b");
  const auto p1 = thing("person", 1);
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET a = [1, 2], b = ['x', 'y']", p1), "ok");
  EXPECT_EQ(holders(ix).size(), 3u);
  for (const char* fd : {"[1, 'x']", "[2, 'x']", "[2, 'y']"}) EXPECT_EQ(entry(ix, fd, &p1), "person:1") << fd;
  EXPECT_EQ(entry(ix, "[1, 'y']", &p1), "absent");
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1 SET a = [2]", p1), "ok");
  // With a = [2] the walk gives [2, 'x'] and [2, 'y'], so only the entry of [1, 'x'] has to go.
  EXPECT_EQ(holders(ix).size(), 2u);
  EXPECT_EQ(entry(ix, "[1, 'x']", &p1), "absent");
}

TEST_F(IndexStepTest, UniqueIndexOverArrayColumnsMeetsOnlyTheWalkedPairs) {
  const auto ix = define_index("DEFINE INDEX pair ON person FIELDS a, b UNIQUE");
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET a = ['p', 'q'], b = ['x', 'y']", thing("person", 1)), "ok");
  // ['p', 'y'] is not among person:1's entries: no conflict.
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:2 SET a = 'p', b = 'y'", thing("person", 2)), "ok");
  // ['q', 'y'] is the last pair of person:1's walk, so here the values do meet an entry.
  EXPECT_EQ(run<sql::CreateStatement>("CREATE person:3 SET a = 'q', b = 'y'", thing("person", 3)),
            "IndexExists: Database index `pair` already contains ['q', 'y'], with record `person:1`");
  // Three entries come from person:1 and one from person:2; the refused person:3 adds none.
  EXPECT_EQ(holders(ix).size(), 4u);
}

// An import restores records without their index entries, so the step writes them as usual.
TEST_F(IndexStepTest, ImportWritesTheEntries) {
  const auto ix = define_index("DEFINE INDEX email ON person FIELDS email UNIQUE");
  opt_.set_import(true);
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET email = 'a'", thing("person", 1)), "ok");
  EXPECT_EQ(holders(ix).size(), 1u);
}

TEST_F(IndexStepTest, ForcedIndexRewritesAnUnchangedRecord) {
  ASSERT_EQ(run<sql::CreateStatement>("CREATE person:1 SET email = 'a'", thing("person", 1)), "ok");
  // Defined after the record: only a forced pass gives the record its entry.
  const auto ix = define_index("DEFINE INDEX email ON person FIELDS email UNIQUE");
  // An UPDATE without any clause changes no field, so the index step has nothing to do and the
  // record stays without an entry.
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1", thing("person", 1)), "ok");
  EXPECT_TRUE(holders(ix).empty());
  // Forcing takes a list of definitions, and the same empty UPDATE then writes the entry although
  // the values are unchanged.
  opt_ = std::move(opt_).with_force(
      dbs::Force::Index{std::make_shared<const std::vector<sql::DefineIndexStatement>>(std::vector{ix})});
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE person:1", thing("person", 1)), "ok");
  EXPECT_EQ(entry(ix, "['a']"), "person:1");
}

TEST_F(IndexStepTest, FullTextIndexFollowsCreateUpdateAndDelete) {
  auto az = std::get<sql::DefineAnalyzerStatement>(
      parse_one<sql::DefineStatement>("DEFINE ANALYZER simple TOKENIZERS blank FILTERS lowercase"));
  // The index definition refers to the analyzer by name, so the analyzer has to be in the store
  // before the first write to a post.
  put_raw(key::DatabaseAnalyzer{"test", "test", "simple"}.encode().value(), kvs::definition_to_bytes(az).value());
  const auto ix = define_index("DEFINE INDEX body ON post FIELDS body SEARCH ANALYZER simple BM25");
  const auto& params = std::get<sql::SearchParams>(ix.index);
  // Opens the index anew on each call, so that the state and terms come from what the last
  // statement stored and not from an earlier copy.
  auto opened = [&] {
    return idx::FullTextIndex::open(*ctx_.index_stores(), *txn_, ctx_.cancellation(),
                                    key::index_key_names_new("test", "test", ix), params, idx::TreeStoreMode::Read)
        .value();
  };
  // Gives an empty optional when the index knows no such term.
  auto term_id = [&](std::string_view term) {
    const auto index = opened();
    return index.terms()->value.get_term_id(*txn_->lock(), term).value();
  };
  ASSERT_EQ(run<sql::CreateStatement>("CREATE post:1 SET body = 'Hello hello world'", thing("post", 1)), "ok");
  ASSERT_EQ(run<sql::CreateStatement>("CREATE post:2 SET body = 'world peace'", thing("post", 2)), "ok");
  // The state is the total number of words, then the number of documents: 3 words in post:1 and 2
  // in post:2 make 5. The lowercase filter turns 'Hello' and 'hello' into one term, yet both count
  // towards the length.
  EXPECT_EQ(opened().state(), (idx::FullTextState{5, 2}));
  EXPECT_TRUE(term_id("hello").has_value());
  ASSERT_EQ(run<sql::UpdateStatement>("UPDATE post:1 SET body = 'calm world'", thing("post", 1)), "ok");
  // post:1 shrinks from 3 words to 2, so the total is 5 - 3 + 2 = 4, while the document count
  // stays at 2.
  EXPECT_EQ(opened().state(), (idx::FullTextState{4, 2}));
  EXPECT_FALSE(term_id("hello").has_value());  // no document holds it any more
  EXPECT_TRUE(term_id("calm").has_value());
  ASSERT_EQ(run<sql::DeleteStatement>("DELETE post:2", thing("post", 2)), "no output");
  // Deleting post:2 takes away its 2 words and one document.
  EXPECT_EQ(opened().state(), (idx::FullTextState{2, 1}));
  EXPECT_FALSE(term_id("peace").has_value());
  EXPECT_TRUE(term_id("world").has_value());  // post:1 still holds it
}

TEST_F(IndexStepTest, FullTextIndexWithoutItsAnalyzerFailsTheWrite) {
  // Storing the definition directly does not look up the analyzer, so its absence first shows when
  // a record is written.
  define_index("DEFINE INDEX body ON post FIELDS body SEARCH ANALYZER gone BM25");
  EXPECT_EQ(run<sql::CreateStatement>("CREATE post:1 SET body = 'hello'", thing("post", 1)),
            "AzNotFound: The analyzer 'gone' does not exist");
}

}  // namespace engine_doc_index_test
}  // namespace tolvane::doc
