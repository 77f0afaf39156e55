// The stored bytes of definition records and of their field types, the upgrade of older index
// parameters, and the reader's texts for damaged definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/stored/definitions.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/test_support.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_definitions_test {

using testing::Bytes8;
using testing::cat;
using testing::hex;

// Encodes with the codec directly, so field types that have no definition function can be checked
// too. A failed write is reported but does not stop the test; the caller then compares whatever
// the buffer holds.
template <class T>
Bytes8 stored(const T& x) {
  Bytes8 out;
  EXPECT_TRUE(stored_write(x, out).has_value());
  return out;
}

// Reads `bytes` as T and writes it back: the bytes a reader of old data stores again.
template <class T>
std::function<Bytes8()> rewritten(Bytes8 bytes) {
  // The bytes are captured by value because the closure runs later, in the loop over the cases,
  // when the argument is gone; the reader's span points into that captured copy. The caller has to
  // name T, since no parameter mentions it.
  return [bytes]() -> Bytes8 {
    StoredReader in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto x = stored_read<T>(in);
    EXPECT_TRUE(x.has_value()) << (x ? "" : x.error().to_string());
    // A failed read gives empty bytes instead of dereferencing an absent value, so the comparison
    // fails as well and prints the name of the case.
    return x ? stored(*x) : Bytes8{};
  };
}

// Id and comment are absent, so each is stored as a single 00, one before the name and one after
// it.
DefineNamespaceStatement ns_test() { return DefineNamespaceStatement{std::nullopt, Ident{"test"}, std::nullopt}; }
DefineDatabaseStatement db_app() {
  // All three optional fields are set, so each is preceded by a 01; the id becomes 01 03. The 3600
  // seconds do not fit the one-byte form and become the marker FB and then 10 0E, the low byte of
  // 0x0E10 first.
  return DefineDatabaseStatement{3u, Ident{"app"}, Strand{"x"}, ChangeFeed{Duration{3600, 0}}};
}
// Sets the name alone. The stored form then shows the defaults: 00 for the absent id, view,
// changefeed and comment, 00 for drop and full, and four permissions of None.
DefineTableStatement tb_person() {
  DefineTableStatement t;
  t.name = Ident{"person"};
  return t;
}
// The orders and caches get the distinct values 1 to 8, so two fields written in the wrong order
// change the bytes. They end the stored form as 01 to 08: orders first, then caches, each group as
// doc ids, doc lengths, postings, terms.
SearchParams search() {
  SearchParams s;
  s.az = Ident{"a"};
  s.sc = Scoring(Scoring::Bm{1.2f, 0.75f});
  s.doc_ids_order = 1;
  s.doc_lengths_order = 2;
  s.postings_order = 3;
  s.terms_order = 4;
  s.doc_ids_cache = 5;
  s.doc_lengths_cache = 6;
  s.postings_cache = 7;
  s.terms_cache = 8;
  return s;
}
// The numbers differ from each other, so a swap shows: 3, 40, 100, 5 and 6 are stored as 03, 28,
// 64, 05 and 06, with the distance and the vector type between the first two.
MTreeParams mtree() {
  MTreeParams m;
  m.dimension = 3;
  m.distance = Distance(Distance::Cosine{});
  m.vector_type = VectorType::F32;
  m.capacity = 40;
  m.doc_ids_order = 100;
  m.doc_ids_cache = 5;
  m.mtree_cache = 6;
  return m;
}

struct Example {
  std::string name;
  // A function, so the encoding runs inside the loop over the cases, whereas the expected bytes
  // are computed while the table is built.
  std::function<Bytes8()> bytes;
  Bytes8 expected;
};

// Pins exact bytes, which a round trip cannot do: a change made alike in writer and reader would
// still read back, but would no longer match definitions stored earlier.
TEST(DefinitionBytes, Examples) {
  // Shared by three cases: the copying writer, the consuming writer and, behind the prefix 01 00
  // for revision 1 and variant 0, the whole DEFINE statement.
  const Bytes8 ns = hex("01 00 01 04 74 65 73 74 00");
  // Revision 01 of the group, then four pairs of 01 00, one per clause: permission revision 1,
  // variant None.
  const Bytes8 perms_none = hex("01 01 00 01 00 01 00 01 00");
  // The tokenizers become 01 for present, 02 for the count, then 01 00 for Blank and 01 02 for
  // Class.
  DefineAnalyzerStatement blank_class{Ident{"an"}, std::vector<Tokenizer>{Tokenizer::Blank, Tokenizer::Class},
                                      std::nullopt, std::nullopt};
  // An empty list and an absent one are different records and must stay so: the empty list is
  // stored as 01 00, present with count 0, the absent one as a single 00.
  DefineAnalyzerStatement empty_tokenizers{Ident{"an"}, std::vector<Tokenizer>{}, std::nullopt, std::nullopt};
  DefineAnalyzerStatement no_tokenizers{Ident{"an"}, std::nullopt, std::nullopt, std::nullopt};
  Permissions perms_where;
  // Only select differs from None: its pair becomes 01 02 followed by the value, and the other
  // three stay 01 00.
  perms_where.select = Permission::Specific{Value(true)};

  const std::vector<Example> cases = {
      // Records created on demand.
      {"namespace test", [] { return *namespace_definition_to_bytes(ns_test()); }, ns},
      {"database app", [] { return *database_definition_to_bytes(db_app()); },
       hex("01 01 03 01 03 61 70 70 01 01 01 78 01 01 FB 10 0E 00")},
      {"table person", [] { return *table_definition_to_bytes(tb_person()); },
       hex("01 00 01 06 70 65 72 73 6F 6E 00 00 00 01 01 00 01 00 01 00 01 00 00 00")},
      {"namespace, consumed", [] { return *namespace_definition_to_bytes(DefineNamespaceStatement(ns_test())); }, ns},
      // Whole statements.
      {"DEFINE NAMESPACE", [] { return stored(DefineStatement(ns_test())); }, cat(hex("01 00"), ns)},
      {"DEFINE DATABASE", [] { return stored(DefineStatement(db_app())); },
       cat(hex("01 01"), *database_definition_to_bytes(db_app()))},
      {"ANALYZE INDEX ix ON tb", [] { return stored(AnalyzeStatement(AnalyzeStatement::Idx{Ident{"tb"}, Ident{"ix"}})); },
       hex("01 00 01 02 74 62 01 02 69 78")},
      {"WITH NOINDEX", [] { return stored(With(With::NoIndex{})); }, hex("01 00")},
      {"WITH INDEX a, b", [] { return stored(With(With::Index{{"a", "b"}})); }, hex("01 01 02 01 61 01 62")},
      // Other records.
      {"token", [] { return *token_definition_to_bytes(DefineTokenStatement{Ident{"t"}, Base(Base::Db{}), Algorithm::Hs512, "key", std::nullopt}); },
       hex("01 01 01 74 01 02 01 06 03 6B 65 79 00")},
      {"user", [] { return *user_definition_to_bytes(DefineUserStatement{Ident{"u"}, Base(Base::Root{}), "h", "c", {Ident{"Owner"}}, std::nullopt}); },
       hex("01 01 01 75 01 00 01 68 01 63 01 01 05 4F 77 6E 65 72 00")},
      {"analyzer, Blank and Class", [blank_class] { return *analyzer_definition_to_bytes(blank_class); },
       hex("01 01 02 61 6E 01 02 01 00 01 02 00 00")},
      {"analyzer, empty tokenizer list", [empty_tokenizers] { return *analyzer_definition_to_bytes(empty_tokenizers); },
       hex("01 01 02 61 6E 01 00 00 00")},
      {"analyzer, no tokenizers", [no_tokenizers] { return *analyzer_definition_to_bytes(no_tokenizers); },
       hex("01 01 02 61 6E 00 00 00")},
      // Field types.
      {"Permission Full", [] { return stored(Permission(Permission::Full{})); }, hex("01 01")},
      {"Permission None", [] { return stored(Permission(Permission::None{})); }, hex("01 00")},
      {"Permission Specific", [] { return stored(Permission(Permission::Specific{Value(true)})); },
       cat(hex("01 02"), stored(Value(true)))},
      {"Permissions all None", [] { return stored(Permissions{}); }, perms_none},
      {"Permissions select WHERE true", [perms_where] { return stored(perms_where); },
       cat(cat(hex("01 01 02"), stored(Value(true))), hex("01 00 01 00 01 00"))},
      {"ChangeFeed one day", [] { return stored(ChangeFeed{Duration{86400, 0}}); }, hex("01 FC 80 51 01 00 00")},
      {"Base Sc app", [] { return stored(Base(Base::Sc{Ident{"app"}})); }, hex("01 03 01 03 61 70 70")},
      {"Base Root", [] { return stored(Base(Base::Root{})); }, hex("01 00")},
      {"Algorithm Hs512", [] { return stored(Algorithm::Hs512); }, hex("01 06")},
      {"Filter EdgeNgram 1 3", [] { return stored(Filter(Filter::EdgeNgram{1, 3})); }, hex("01 01 01 03")},
      {"Filter Snowball English", [] { return stored(Filter(Filter::Snowball{Language::English})); }, hex("01 04 01 03")},
      {"Scoring Bm 1.2 0.75", [] { return stored(Scoring(Scoring::Bm{1.2f, 0.75f})); },
       hex("01 00 9A 99 99 3F 00 00 40 3F")},
      {"Scoring Vs", [] { return stored(Scoring(Scoring::Vs{})); }, hex("01 01")},
      {"Index Idx", [] { return stored(Index(Index::Idx{})); }, hex("01 00")},
      {"Index Uniq", [] { return stored(Index(Index::Uniq{})); }, hex("01 01")},
      {"Index Search", [] { return stored(Index(search())); },
       hex("01 02 02 01 01 61 00 01 00 9A 99 99 3F 00 00 40 3F 01 02 03 04 05 06 07 08")},
      {"Index MTree", [] { return stored(Index(mtree())); }, hex("01 03 02 03 01 01 01 01 28 64 05 06")},
      {"Index MTree, parser defaults", [] {
         MTreeParams m;
         m.dimension = 4;
         m.distance = Distance(Distance::Euclidean{});
         m.vector_type = VectorType::F32;
         m.capacity = 40;
         // Each 100 is stored as 64 in hex, after the capacity of 40 as 28.
         m.doc_ids_order = m.doc_ids_cache = m.mtree_cache = 100;
         return stored(Index(m));
       },
       hex("01 03 02 04 01 02 01 01 28 64 64 64")},
      {"Index Search, parser defaults", [] {
         SearchParams p;
         p.az = Ident{"like"};
         p.sc = Scoring(Scoring::Bm{1.2f, 0.75f});
         // Orders and caches are all equal here and give eight bytes of 64, so this case says
         // nothing about their sequence; the one built from search() pins that.
         p.doc_ids_order = p.doc_lengths_order = p.postings_order = p.terms_order = 100;
         p.doc_ids_cache = p.doc_lengths_cache = p.postings_cache = p.terms_cache = 100;
         return stored(Index(p));
       },
       hex("01 02 02 01 04 6C 69 6B 65 00 01 00 9A 99 99 3F 00 00 40 3F 64 64 64 64 64 64 64 64")},
      {"MTree dimension 300", [] {
         MTreeParams m;
         m.dimension = 300;
         const Bytes8 all = stored(m);
         // Skips the revision byte and keeps the next three, which hold the dimension: 300 is
         // 0x012C, stored as the marker FB and then 2C 01, low byte first.
         return Bytes8(all.begin() + 1, all.begin() + 4);
       },
       hex("FB 2C 01")},
      {"analyzer simple", [] { return *analyzer_definition_to_bytes(DefineAnalyzerStatement{Ident{"simple"}, std::nullopt, std::nullopt, std::nullopt}); },
       hex("01 01 06 73 69 6D 70 6C 65 00 00 00")},
      {"analyzer FILTERS lowercase, snowball(english)", [] {
         // The absent tokenizers give 00. The filter list gives 01 02 for present with two
         // entries, then 01 02 for Lowercase and 01 04 01 03 for Snowball, whose language carries
         // a revision byte of its own.
         return *analyzer_definition_to_bytes(DefineAnalyzerStatement{
             Ident{"a"}, std::nullopt,
             std::vector<Filter>{Filter(Filter::Lowercase{}), Filter(Filter::Snowball{Language::English})}, std::nullopt});
       },
       hex("01 01 01 61 00 01 02 01 02 01 04 01 03 00")},
      {"Filter EdgeNgram 1 300", [] { return stored(Filter(Filter::EdgeNgram{1, 300})); }, hex("01 01 01 FB 2C 01")},
      {"param x NONE FULL", [] { return *param_definition_to_bytes(DefineParamStatement{Ident{"x"}, Value(), std::nullopt, Permission(Permission::Full{})}); },
       cat(cat(hex("01 01 01 78"), stored(Value())), hex("00 01 01"))},
      {"event with an empty THEN", [] {
         // The condition and the actions keep their defaults. The empty action list still takes
         // two bytes, 01 for its revision and 00 for its count; the last 00 is the absent comment.
         DefineEventStatement e;
         e.name = Ident{"e"};
         e.what = Ident{"t"};
         return *event_definition_to_bytes(e);
       },
       cat(cat(hex("01 01 01 65 01 01 74"), stored(Value())), hex("01 00 00"))},
      // Older revisions read and written back at the newest.
      {"Index MTree revision 1", rewritten<Index>(hex("01 03 01 04 01 01 01 00 28 64")),
       hex("01 03 02 04 01 05 01 00 28 64 00 00")},
      {"SearchParams revision 1", rewritten<SearchParams>(hex("01 01 01 61 00 01 01 01 02 03 04")),
       hex("02 01 01 61 00 01 01 01 02 03 04 00 00 00 00")},
      {"MTreeParams revision 1, Manhattan", rewritten<MTreeParams>(hex("01 03 01 01 01 01 28 64")),
       hex("02 03 01 05 01 01 28 64 00 00")},
      {"MTreeParams revision 1, Minkowski keeps its order",
       rewritten<MTreeParams>(cat(cat(hex("01 03 01 04"), stored(Number(std::int64_t{2}))), hex("01 00 28 64"))),
       cat(cat(hex("02 03 01 06"), stored(Number(std::int64_t{2}))), hex("01 00 28 64 00 00"))},
      {"MTreeParams revision 1, Euclidean", rewritten<MTreeParams>(hex("01 03 01 00 01 00 28 64")),
       hex("02 03 01 02 01 00 28 64 00 00")},
      {"MTreeParams revision 1, Cosine", rewritten<MTreeParams>(hex("01 03 01 02 01 00 28 64")),
       hex("02 03 01 01 01 00 28 64 00 00")},
      {"MTreeParams revision 1, Hamming", rewritten<MTreeParams>(hex("01 03 01 03 01 00 28 64")),
       hex("02 03 01 03 01 00 28 64 00 00")},
  };
  // Hex strings make a mismatch readable, and EXPECT goes on to the next case, so one run lists
  // every case that differs.
  for (const auto& c : cases) EXPECT_EQ(util::hex_encode(c.bytes()), util::hex_encode(c.expected)) << c.name;
}

// Revision 1 of both parameter types ends before the caches, so the reader has to fill them with 0
// and must not look for more bytes.
TEST(DefinitionBytes, OldIndexParametersReadWithZeroCaches) {
  // Revision 1, the name a as 01 01 61, hl as 01, Vs as 01 01, then the orders 1 to 4.
  auto bytes = hex("01 01 01 61 01 01 01 01 02 03 04");
  StoredReader in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  auto s = stored_read<SearchParams>(in);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->hl);
  EXPECT_EQ(s->sc, Scoring(Scoring::Vs{}));
  EXPECT_EQ(s->terms_order, 4u);
  EXPECT_EQ(s->doc_ids_cache + s->doc_lengths_cache + s->postings_cache + s->terms_cache, 0u);
  // Nothing is left over: the fourth order was the last field taken from the input.
  EXPECT_EQ(in.remaining(), 0u);

  // Revision 1, dimension 3, distance 01 01, vector type 01 01, capacity 40, doc_ids_order 100.
  // Distance 1 is Manhattan in this older numbering but Cosine in the current one, where Manhattan
  // is 5, so the number has to be translated according to the revision.
  auto old = hex("01 03 01 01 01 01 28 64");
  StoredReader m(std::span<const std::uint8_t>(old.data(), old.size()));
  auto p = stored_read<MTreeParams>(m);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->distance, Distance(Distance::Manhattan{}));
  EXPECT_EQ(p->doc_ids_cache, 0u);
  EXPECT_EQ(p->mtree_cache, 0u);
}

// Sends each kind of record through its public writer and reader and compares the whole record.
// Give a new field a non-default value here: one left at its default would compare equal even if
// the codec dropped it.
TEST(DefinitionBytes, EveryRecordReadsBack) {
  DefineIndexStatement ix{Ident{"ix"}, Ident{"tb"}, {}, Index(search()), Strand{"c"}};
  EXPECT_EQ(*index_definition_from_bytes(*index_definition_to_bytes(ix)), ix);
  // The same record with the other index kind that carries parameters, so both parameter types
  // pass through the definition functions.
  ix.index = Index(mtree());
  EXPECT_EQ(*index_definition_from_bytes(*index_definition_to_bytes(ix)), ix);
  EXPECT_EQ(*namespace_definition_from_bytes(*namespace_definition_to_bytes(ns_test())), ns_test());
  EXPECT_EQ(*database_definition_from_bytes(*database_definition_to_bytes(db_app())), db_app());
  EXPECT_EQ(*table_definition_from_bytes(*table_definition_to_bytes(tb_person())), tb_person());

  DefineScopeStatement sc;
  sc.name = Ident{"s"};
  sc.code = "secret";
  sc.session = Duration{60, 0};
  sc.signup.emplace(true);
  sc.comment = Strand{"c"};
  EXPECT_EQ(*define_scope_from_stored_bytes(*scope_definition_to_bytes(sc)), sc);
  DefineUserStatement us{Ident{"u"}, Base(Base::Ns{}), "h", "c", {Ident{"Editor"}}, std::nullopt};
  EXPECT_EQ(*define_user_from_stored_bytes(*user_definition_to_bytes(us)), us);
  DefineParamStatement pa{Ident{"p"}, Value(true), std::nullopt, Permission(Permission::Full{})};
  EXPECT_EQ(*param_definition_from_bytes(*param_definition_to_bytes(pa)), pa);
  // The copy is an rvalue and so picks the consuming overload, while pa stays whole for the
  // comparison.
  EXPECT_EQ(*param_definition_from_bytes(*param_definition_to_bytes(DefineParamStatement(pa))), pa);
  DefineEventStatement ev;
  ev.name = Ident{"e"};
  ev.what = Ident{"tb"};
  ev.when = Value(true);
  // One action, so the list comes back with an element in it; the empty list is covered by the
  // byte examples.
  ev.then.values.emplace_back(false);
  EXPECT_EQ(*event_definition_from_bytes(*event_definition_to_bytes(ev)), ev);
  DefineModelStatement mo{"hash", Ident{"m"}, "1.0", std::nullopt, Permission(Permission::Full{})};
  EXPECT_EQ(*model_definition_from_bytes(*model_definition_to_bytes(mo)), mo);
  DefineTokenStatement to{Ident{"t"}, Base(Base::Sc{Ident{"s"}}), Algorithm::EdDSA, "k", std::nullopt};
  EXPECT_EQ(*token_definition_from_bytes(*token_definition_to_bytes(to)), to);
  DefineFieldStatement fi;
  fi.what = Ident{"tb"};
  fi.flex = true;
  fi.permissions.select = Permission::Full{};
  EXPECT_EQ(*field_definition_from_bytes(*field_definition_to_bytes(fi)), fi);
  // The consuming overload again, on a copy: moving fi itself would leave nothing reliable to
  // compare with.
  EXPECT_EQ(*field_definition_from_bytes(*field_definition_to_bytes(DefineFieldStatement(fi))), fi);
  DefineFunctionStatement fn;
  fn.name = Ident{"f"};
  fn.permissions = Permission::Specific{Value(true)};
  EXPECT_EQ(*function_definition_from_bytes(*function_definition_to_bytes(fn)), fn);
  // Tokenizers that are present but empty must come back as a present list, not as an absent one.
  DefineAnalyzerStatement an{Ident{"an"}, std::vector<Tokenizer>{}, std::vector<Filter>{Filter(Filter::Ascii{})},
                             std::nullopt};
  EXPECT_EQ(*analyzer_definition_from_bytes(*analyzer_definition_to_bytes(an)), an);
  DefineAnalyzerStatement none{Ident{"an"}, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(*analyzer_definition_from_bytes(*analyzer_definition_to_bytes(none)), none);
  EXPECT_NE(*analyzer_definition_to_bytes(an), *analyzer_definition_to_bytes(none));
}

// An Auth holds an Actor, which holds a Resource and roles. Each of these levels writes its own
// revision byte, so a damaged byte can be blamed on the level that was being read.
TEST(DefinitionBytes, AccessRecords) {
  iam::Auth auth;
  auth.actor.res = iam::Resource{"root", iam::ResourceKind::Actor, iam::Level(iam::Level::Root{})};
  auth.actor.roles = {iam::Role::Owner};
  // Actor revision 01, resource revision 01, the id root as 04 and its letters, the kind as 01 0E,
  // the level as 01 01, then the roles: count 01 and 01 02 for Owner. Auth adds only its own 01 in
  // front.
  const Bytes8 actor = hex("01 01 04 72 6F 6F 74 01 0E 01 01 01 01 02");
  EXPECT_EQ(util::hex_encode(stored(auth)), util::hex_encode(cat(hex("01"), actor)));

  const auto read = [](const Bytes8& bytes) -> std::string {
    StoredReader in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto r = stored_read<iam::Auth>(in);
    return r ? std::string("ok") : r.error().to_string();
  };
  const std::string de = "A deserialization error occured: ";
  EXPECT_EQ(read(cat(hex("01"), actor)), "ok");
  // From here each input follows the good bytes a step further before it goes wrong, so the
  // message must name the type being read at that point. The first three break a revision byte,
  // the last three a variant number; both give the same wording.
  EXPECT_EQ(read(hex("02")), de + "Unknown 'Auth' variant 2.");
  EXPECT_EQ(read(hex("01 02")), de + "Unknown 'Actor' variant 2.");
  EXPECT_EQ(read(hex("01 01 02")), de + "Unknown 'Resource' variant 2.");
  EXPECT_EQ(read(hex("01 01 01 04 72 6F 6F 74 01 0F")), de + "Unknown 'ResourceKind' variant 15.");
  EXPECT_EQ(read(hex("01 01 01 04 72 6F 6F 74 01 0E 01 05")), de + "Unknown 'Level' variant 5.");
  EXPECT_EQ(read(hex("01 01 01 04 72 6F 6F 74 01 0E 01 01 01 01 03")), de + "Unknown 'Role' variant 3.");
}

TEST(DefinitionBytes, TrailingBytesAreIgnored) {
  // A complete record followed by two bytes that belong to no field; the result must equal the
  // record without them.
  auto bytes = cat(hex("01 00 01 04 74 65 73 74 00"), hex("FF FF"));
  EXPECT_EQ(*namespace_definition_from_bytes(bytes), ns_test());
}

using Reader = std::function<std::string(const Bytes8&)>;

// Turns a read of T into text, so cases for many types fit in one table. An unexpected success
// gives "ok", which matches none of the expected errors and therefore fails the case.
template <class T>
Reader reads() {
  return [](const Bytes8& bytes) -> std::string {
    StoredReader in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto r = stored_read<T>(in);
    return r ? std::string("ok") : r.error().to_string();
  };
}

// Compared character for character, so its spelling has to stay in step with the text the codec
// produces.
const std::string kDe = "A deserialization error occured: ";

struct Damaged {
  std::string name;
  // Made by reads<T>(), which fixes the type inside the closure and leaves one signature for the
  // whole table.
  Reader read;
  Bytes8 input;
  std::string error;
};

// Damage has to end in an error with a known text, not in a half-read record. An unknown revision
// and an unknown variant share one wording, so a first byte of 02 and the pair 01 0D are both
// reported as an unknown variant.
TEST(DefinitionBytes, DamagedInput) {
  // The DEFINE kinds are numbered from 0 to 12, so 0D is the first number without a kind. The cut
  // name announces 4 bytes and supplies 2. The gram length FC 70 11 01 00 is 0x00011170, or 70000:
  // it decodes as a number but exceeds 65535, the most a u16 holds. The short permissions have
  // three pairs after their revision, so the fourth clause meets the end of the input.
  const std::vector<Damaged> cases = {
      {"namespace revision 2", reads<DefineNamespaceStatement>(), hex("02 00 01 04 74 65 73 74 00"),
       kDe + "Unknown 'DefineNamespaceStatement' variant 2."},
      {"namespace id option 2", reads<DefineNamespaceStatement>(), hex("01 02"), kDe + "Invalid option value 2"},
      {"statement variant 13", reads<DefineStatement>(), hex("01 0D"), kDe + "Unknown 'DefineStatement' variant 13."},
      {"table drop byte 2", reads<DefineTableStatement>(), hex("01 00 01 01 74 02"),
       kDe + "InvalidBoolEncoding(2)"},
      {"ends inside the name", reads<DefineNamespaceStatement>(), hex("01 00 01 04 74 65"),
       kDe + "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"SearchParams revision 3", reads<SearchParams>(), hex("03"), kDe + "Unknown 'SearchParams' variant 3."},
      {"MTreeParams revision 3", reads<MTreeParams>(), hex("03"), kDe + "Unknown 'MTreeParams' variant 3."},
      {"Distance variant 8", reads<Distance>(), hex("01 08"), kDe + "Unknown 'Distance' variant 8."},
      {"Distance1 variant 5", reads<MTreeParams>(), hex("01 03 01 05"), kDe + "Unknown 'Distance1' variant 5."},
      {"gram length 70000", reads<Filter>(), hex("01 01 FC 70 11 01 00 01"),
       kDe + "Custom(\"Invalid u16 70000: you may have a version disagreement?\")"},
      {"param comment tag 5", reads<DefineParamStatement>(), cat(cat(hex("01 01 01 78"), stored(Value())), hex("05")),
       kDe + "Invalid option value 5"},
      {"Permission revision 2", reads<Permission>(), hex("02 00"), kDe + "Unknown 'Permission' variant 2."},
      {"Permission variant 3", reads<Permission>(), hex("01 03"), kDe + "Unknown 'Permission' variant 3."},
      {"Permissions revision 2", reads<Permissions>(), hex("02"), kDe + "Unknown 'Permissions' variant 2."},
      {"Permissions missing a clause", reads<Permissions>(), hex("01 01 00 01 00 01 00"),
       kDe + "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {"ChangeFeed revision 2", reads<ChangeFeed>(), hex("02"), kDe + "Unknown 'ChangeFeed' variant 2."},
      {"View revision 2", reads<View>(), hex("02"), kDe + "Unknown 'View' variant 2."},
      {"Base variant 4", reads<Base>(), hex("01 04"), kDe + "Unknown 'Base' variant 4."},
      {"Algorithm variant 13", reads<Algorithm>(), hex("01 0D"), kDe + "Unknown 'Algorithm' variant 13."},
      {"Tokenizer variant 4", reads<Tokenizer>(), hex("01 04"), kDe + "Unknown 'Tokenizer' variant 4."},
      {"Filter variant 6", reads<Filter>(), hex("01 06"), kDe + "Unknown 'Filter' variant 6."},
      {"Language variant 17", reads<Language>(), hex("01 11"), kDe + "Unknown 'Language' variant 17."},
      {"Index variant 4", reads<Index>(), hex("01 04"), kDe + "Unknown 'Index' variant 4."},
      {"Scoring variant 2", reads<Scoring>(), hex("01 02"), kDe + "Unknown 'Scoring' variant 2."},
      {"VectorType variant 5", reads<VectorType>(), hex("01 05"), kDe + "Unknown 'VectorType' variant 5."},
      {"VectorType revision 2", reads<VectorType>(), hex("02 00"), kDe + "Unknown 'VectorType' variant 2."},
      {"AnalyzeStatement variant 1", reads<AnalyzeStatement>(), hex("01 01"),
       kDe + "Unknown 'AnalyzeStatement' variant 1."},
      {"With variant 2", reads<With>(), hex("01 02"), kDe + "Unknown 'With' variant 2."},
      {"database revision 2", reads<DefineDatabaseStatement>(), hex("02"), kDe + "Unknown 'DefineDatabaseStatement' variant 2."},
      {"function revision 2", reads<DefineFunctionStatement>(), hex("02"), kDe + "Unknown 'DefineFunctionStatement' variant 2."},
      {"analyzer revision 2", reads<DefineAnalyzerStatement>(), hex("02"), kDe + "Unknown 'DefineAnalyzerStatement' variant 2."},
      {"token revision 2", reads<DefineTokenStatement>(), hex("02"), kDe + "Unknown 'DefineTokenStatement' variant 2."},
      {"scope revision 2", reads<DefineScopeStatement>(), hex("02"), kDe + "Unknown 'DefineScopeStatement' variant 2."},
      {"param revision 2", reads<DefineParamStatement>(), hex("02"), kDe + "Unknown 'DefineParamStatement' variant 2."},
      {"table revision 2", reads<DefineTableStatement>(), hex("02"), kDe + "Unknown 'DefineTableStatement' variant 2."},
      {"event revision 2", reads<DefineEventStatement>(), hex("02"), kDe + "Unknown 'DefineEventStatement' variant 2."},
      {"field revision 2", reads<DefineFieldStatement>(), hex("02"), kDe + "Unknown 'DefineFieldStatement' variant 2."},
      {"index revision 2", reads<DefineIndexStatement>(), hex("02"), kDe + "Unknown 'DefineIndexStatement' variant 2."},
      {"user revision 2", reads<DefineUserStatement>(), hex("02"), kDe + "Unknown 'DefineUserStatement' variant 2."},
      {"model revision 2", reads<DefineModelStatement>(), hex("02"), kDe + "Unknown 'DefineModelStatement' variant 2."},
  };
  // The whole text is compared, so a change of wording in the codec fails here even when the read
  // still fails as it should.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.error) << c.name;
}

// Uses the definition function that a lookup calls, not the codec: the error has been converted to
// an engine error by then, and the codec's message must survive that.
TEST(DefinitionBytes, DamagedDefinitionFailsTheLookup) {
  auto r = namespace_definition_from_bytes(hex("02"));
  // Stops the test on success, because the lines below ask for an error that would not exist.
  ASSERT_FALSE(r.has_value());
  // Searches for the message instead of comparing the whole, since the engine error puts its own
  // prefix before it.
  EXPECT_NE(r.error().to_string().find("Unknown 'DefineNamespaceStatement' variant 2."), std::string::npos)
      << r.error().to_string();
}

}  // namespace engine_sql_stored_definitions_test
}  // namespace tolvane::sql::stored
