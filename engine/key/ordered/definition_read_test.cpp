// Definitions and access records read back from the key form: every kind round-trips through its
// named writer and reader, and damaged keys fail with the key decoder's texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/key/ordered/definition_codec.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/describe/model.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_definition_read_test {

using testing::hex;
using testing::to_hex;

// Builds an idiom of a single field part, used below as a field's name and as index columns.
sql::Idiom path(std::string name) {
  return sql::Idiom(std::vector<sql::Part>{sql::Part(sql::Part::Field{sql::Ident{std::move(name)}})});
}

// Writes `d`, reads it back with the statement reader: equal, and every byte used.
void round_trip(const sql::DefineStatement& d, const std::string& name) {
  KeyBytes bytes;
  // An ASSERT returns from this helper alone; the calling test has to ask HasFatalFailure() to
  // stop as well.
  ASSERT_TRUE(define_statement_ordered_write(d, bytes).has_value()) << name;
  // The braces are needed: with parentheses this line would declare a function named in that takes
  // a span called bytes.
  Reader in{std::span<const std::uint8_t>(bytes)};
  auto back = define_statement_ordered_read(in);
  ASSERT_TRUE(back.has_value()) << name << ": " << back.error().to_string();
  EXPECT_TRUE(*back == d) << name;
  // Equality alone would miss a reader that leaves trailing bytes behind; in a longer key those
  // would be taken for the next field.
  EXPECT_TRUE(in.empty()) << name;
}

// Round trips show that writer and reader agree, not that the layout is right: the same slip in
// both would pass. Exact bytes are checked by the tests of key forms. The records below are
// therefore filled with values that differ between fields, so that a mismatch between the two
// sides changes the result.
TEST(DefinitionRead, EveryKindRoundTrips) {
  sql::Permissions perms;
  perms.select = sql::Permission::Full{};
  perms.update = sql::Permission::Specific{sql::Value(true)};

  sql::DefineTableStatement table;
  table.id = 7u;
  table.name = sql::Ident{"room"};
  table.full = true;
  table.view = sql::View{sql::Fields{}, sql::Tables{{sql::Table{"src"}}}, std::nullopt, sql::Groups{}};
  table.permissions = perms;
  table.changefeed = sql::ChangeFeed{sql::Duration{3600, 0}};
  table.comment = sql::Strand{"rooms"};

  sql::DefineFieldStatement field;
  field.name = path("a");
  field.what = sql::Ident{"room"};
  // A kind that holds another kind, so reading it has to read a kind again inside the first; Box
  // is the indirection such a recursive type needs.
  field.kind = sql::Kind(sql::Kind::Option{Box<sql::Kind>(sql::Kind(sql::Kind::String{}))});
  // emplace() has to come first: it creates the value that the assignment through * then replaces.
  field.default_.emplace();
  *field.default_ = sql::Value(sql::Strand{"x"});
  field.permissions = perms;

  sql::SearchParams search;
  search.az = sql::Ident{"like"};
  search.hl = true;
  search.sc = sql::Scoring(sql::Scoring::Bm{1.2f, 0.75f});
  // Two of the eight u32 fields get different values, 100 and 7, so a reader taking them in
  // another order than the writer would return them misplaced.
  search.doc_ids_order = 100;
  search.terms_cache = 7;
  sql::MTreeParams mtree;
  // 300 is 0x012C: its two bytes differ, so swapping them on one side would change the value.
  mtree.dimension = 300;
  // Minkowski carries a Number after its index. The reader has to consume it, or vector_type would
  // be read from the middle of it.
  mtree.distance = sql::Distance(sql::Distance::Minkowski{sql::Number(std::int64_t{3})});
  mtree.vector_type = sql::VectorType::I16;
  mtree.capacity = 40;

  sql::DefineAnalyzerStatement analyzer;
  analyzer.name = sql::Ident{"a"};
  analyzer.tokenizers = std::vector<sql::Tokenizer>{sql::Tokenizer::Blank, sql::Tokenizer::Class};
  analyzer.filters = std::vector<sql::Filter>{sql::Filter(sql::Filter::Snowball{sql::Language::English}),
                                              sql::Filter(sql::Filter::EdgeNgram{1, 3})};

  sql::DefineScopeStatement scope;
  scope.name = sql::Ident{"s"};
  scope.code = "scope-key";
  scope.session = sql::Duration{60, 0};
  scope.signin.emplace();
  *scope.signin = sql::Value(true);

  sql::DefineEventStatement event;
  event.name = sql::Ident{"e"};
  event.what = sql::Ident{"room"};
  event.when = sql::Value(true);
  event.then.values = {sql::Value(sql::Number(std::int64_t{1}))};

  sql::DefineParamStatement param{sql::Ident{"p"}, sql::Value(sql::Strand{"v"}), std::nullopt,
                                  sql::Permission::Specific{sql::Value(false)}};

  sql::DefineFunctionStatement function;
  function.name = sql::Ident{"f"};
  function.args.emplace_back(sql::Ident{"x"}, sql::Kind(sql::Kind::Int{}));
  function.block = sql::Block(std::vector<sql::Entry>{sql::Entry(sql::ContinueStatement{})});

  // The rows cover the 13 definition kinds, 0 to 12, and the four index variants. Some kinds
  // appear twice to exercise their optional parts both ways, such as a namespace with and without
  // id and comment. A new kind needs a row of its own, as nothing in this test notices a missing
  // one.
  const std::vector<std::pair<std::string, sql::DefineStatement>> cases = {
      {"namespace", sql::DefineStatement(sql::DefineNamespaceStatement{1u, sql::Ident{"ns"}, sql::Strand{"c"}})},
      {"namespace without id or comment", sql::DefineStatement(sql::DefineNamespaceStatement{std::nullopt, sql::Ident{"ns"}, std::nullopt})},
      {"database", sql::DefineStatement(sql::DefineDatabaseStatement{std::nullopt, sql::Ident{"db"}, std::nullopt, sql::ChangeFeed{}})},
      {"function", sql::DefineStatement(function)},
      {"analyzer", sql::DefineStatement(analyzer)},
      {"analyzer without lists", sql::DefineStatement(sql::DefineAnalyzerStatement{sql::Ident{"a"}, std::nullopt, std::nullopt, std::nullopt})},
      {"token", sql::DefineStatement(sql::DefineTokenStatement{sql::Ident{"t"}, sql::Base(sql::Base::Db{}), sql::Algorithm::Hs512, "key", std::nullopt})},
      {"scope", sql::DefineStatement(scope)},
      {"param", sql::DefineStatement(param)},
      {"table", sql::DefineStatement(table)},
      {"event", sql::DefineStatement(event)},
      {"field", sql::DefineStatement(field)},
      {"plain index", sql::DefineStatement(sql::DefineIndexStatement{sql::Ident{"i"}, sql::Ident{"t"}, sql::Idioms{{path("a"), path("b")}}, sql::Index(sql::Index::Idx{}), std::nullopt})},
      {"unique index", sql::DefineStatement(sql::DefineIndexStatement{sql::Ident{"i"}, sql::Ident{"t"}, {}, sql::Index(sql::Index::Uniq{}), sql::Strand{"u"}})},
      {"search index", sql::DefineStatement(sql::DefineIndexStatement{sql::Ident{"i"}, sql::Ident{"t"}, {}, sql::Index(search), std::nullopt})},
      {"vector index", sql::DefineStatement(sql::DefineIndexStatement{sql::Ident{"i"}, sql::Ident{"t"}, {}, sql::Index(mtree), std::nullopt})},
      {"user", sql::DefineStatement(sql::DefineUserStatement{sql::Ident{"u"}, sql::Base(sql::Base::Root{}), "hash", "code", {sql::Ident{"Owner"}}, std::nullopt})},
      {"model", sql::DefineStatement(sql::DefineModelStatement{"h", sql::Ident{"m"}, "1.0.0", std::nullopt, sql::Permission::Full{}})},
  };
  for (const auto& [name, d] : cases) {
    round_trip(d, name);
    // A failed ASSERT inside round_trip does not end this loop by itself; without the check the
    // remaining rows would still run.
    if (HasFatalFailure()) return;
  }
}

// The records a definition holds, each through its named writer and reader: the reader takes back
// exactly what the writer wrote.
TEST(DefinitionRead, InnerRecordsRoundTrip) {
  sql::SearchParams search;
  search.az = sql::Ident{"like"};
  search.sc = sql::Scoring(sql::Scoring::Vs{});
  sql::MTreeParams mtree;
  mtree.dimension = 4;
  sql::Permissions perms;
  perms.delete_ = sql::Permission::Specific{sql::Value(sql::Strand{"x"})};

  struct Case {
    std::string name;
    std::function<EncodeResult<void>(KeyBytes&)> write;
    // Three outcomes: a decode error, false for a value that came back different, true for an
    // equal one. The loop below reports the first two separately.
    std::function<DecodeResult<bool>(Reader&)> read_equal;
  };
  // Builds the reading half of a row for the different record types. The expected value and the
  // reader are captured by copy, because the parameters of same are gone by the time the returned
  // closure runs.
  const auto same = [](auto expected, auto reader) {
    return [expected, reader](Reader& in) -> DecodeResult<bool> {
      auto back = reader(in);
      if (!back) return decode_failure(std::move(back).error());
      return *back == expected;
    };
  };
  // -0.0f is the bit pattern 80000000, the sign bit and nothing else: the edge case for a form
  // that treats floats by their sign.
  const sql::Scoring bm(sql::Scoring::Bm{-0.0f, 0.75f});
  const sql::Distance cosine(sql::Distance::Cosine{});
  const sql::Distance1 old(sql::Distance1::Minkowski{sql::Number(2.5)});
  const sql::Index index{search};
  const std::vector<Case> cases = {
      {"scoring", [&](KeyBytes& o) { return scoring_ordered_write(bm, o); }, same(bm, scoring_ordered_read)},
      {"distance", [&](KeyBytes& o) { return distance_ordered_write(cosine, o); }, same(cosine, distance_ordered_read)},
      {"retired distance", [&](KeyBytes& o) { return distance1_ordered_write(old, o); }, same(old, distance1_ordered_read)},
      {"index kind", [&](KeyBytes& o) { return index_kind_ordered_write(index, o); }, same(index, index_kind_ordered_read)},
      {"search params", [&](KeyBytes& o) { return search_params_ordered_write(search, o); }, same(search, search_params_ordered_read)},
      {"mtree params", [&](KeyBytes& o) { return mtree_params_ordered_write(mtree, o); }, same(mtree, mtree_params_ordered_read)},
      {"permissions", [&](KeyBytes& o) { return permissions_ordered_write(perms, o); }, same(perms, permissions_ordered_read)},
      {"permission", [&](KeyBytes& o) { return permission_ordered_write(perms.delete_, o); },
       same(perms.delete_, permission_ordered_read)},
  };
  for (const auto& c : cases) {
    KeyBytes bytes;
    ASSERT_TRUE(c.write(bytes).has_value()) << c.name;
    Reader in{std::span<const std::uint8_t>(bytes)};
    auto equal = c.read_equal(in);
    ASSERT_TRUE(equal.has_value()) << c.name << ": " << equal.error().to_string();
    EXPECT_TRUE(*equal) << c.name;
    EXPECT_TRUE(in.empty()) << c.name;
  }
}

TEST(DefinitionRead, KeyFormsOfInnerRecords) {
  struct Case {
    std::string name;
    std::function<EncodeResult<void>(KeyBytes&)> write;
    KeyBytes expected;
  };
  // -1.0f is BF800000 and appears with all its bits inverted, as 407FFFFF. That puts it before
  // 1.0f, stored as BF800000, when the bytes are compared in order.
  const std::vector<Case> cases = {
      {"Vs", [](KeyBytes& o) { return scoring_ordered_write(sql::Scoring(sql::Scoring::Vs{}), o); }, hex("00000001")},
      // 1.0f is 3F800000: the sign bit is flipped for a positive float.
      {"Bm 1.0 / -1.0", [](KeyBytes& o) { return scoring_ordered_write(sql::Scoring(sql::Scoring::Bm{1.0f, -1.0f}), o); },
       hex("00000000 | BF800000 | 407FFFFF")},
      {"Pearson", [](KeyBytes& o) { return distance_ordered_write(sql::Distance(sql::Distance::Pearson{}), o); }, hex("00000007")},
      {"Uniq", [](KeyBytes& o) { return index_kind_ordered_write(sql::Index(sql::Index::Uniq{}), o); }, hex("00000001")},
  };
  for (const auto& c : cases) {
    KeyBytes out;
    ASSERT_TRUE(c.write(out).has_value()) << c.name;
    EXPECT_EQ(to_hex(out), to_hex(c.expected)) << c.name;
  }
}

// The rendering of the error a reader gives, or "ok".
using ReadText = std::function<std::string(Reader&)>;
// Adapts a reader to a plain string, so that a wrong success shows up as "ok" against the expected
// text and error() is not called on a result that holds a value.
template <class F>
ReadText reads(F reader) {
  return [reader](Reader& in) -> std::string {
    auto r = reader(in);
    return r ? std::string("ok") : r.error().to_string();
  };
}

TEST(DefinitionRead, DamagedKeys) {
  const std::string eof = "failed to fill whole buffer";
  // i is the index found and count the number of variants, so index 7 for Level, which has 5, ends
  // in "0 <= i < 5".
  const auto index_error = [](int i, int count) {
    return "invalid value: integer `" + std::to_string(i) + "`, expected variant index 0 <= i < " + std::to_string(count);
  };
  struct Case {
    std::string name;
    ReadText read;
    KeyBytes input;
    std::string error;
  };
  // Where the input stops decides the text. Level Database has ns whole but no 0x00 after db,
  // which is a text failure. The first Actor row has role 2 and then nothing where a further role
  // or the closing 0x01 is due, a fixed-size failure. In the second, role 3 is refused at its
  // index, so the 0x01 after it does not matter.
  const std::vector<Case> cases = {
      {"definition kind 13", reads(define_statement_ordered_read), hex("0000000D"), index_error(13, 13)},
      {"definition kind cut short", reads(define_statement_ordered_read), hex("0000"), eof},
      {"Index variant 4", reads(index_kind_ordered_read), hex("00000004"), index_error(4, 4)},
      {"Scoring variant 2", reads(scoring_ordered_read), hex("00000002"), index_error(2, 2)},
      {"Bm with 7 bytes", reads(scoring_ordered_read), hex("00000000 BF800000 407FFF"), eof},
      {"Distance variant 8", reads(distance_ordered_read), hex("00000008"), index_error(8, 8)},
      {"Distance1 variant 5", reads(distance1_ordered_read), hex("00000005"), index_error(5, 5)},
      {"Permission variant 3", reads(permission_ordered_read), hex("00000003"), index_error(3, 3)},
      {"Level with 3 bytes", reads(level_ordered_read), hex("000000"), eof},
      {"Level variant 7", reads(level_ordered_read), hex("00000007"), index_error(7, 5)},
      {"Level Database without its db", reads(level_ordered_read), hex("00000003 6E73 00 6462"),
       "Encountered unexpected EOF when deserializing UTF8"},
      {"ResourceKind 15", reads(resource_kind_ordered_read), hex("0000000F"), index_error(15, 15)},
      {"Actor whose roles never end", reads(actor_ordered_read), hex("726F6F74 00 0000000E 00000001 00000002"), eof},
      {"Actor with role 3", reads(actor_ordered_read), hex("726F6F74 00 0000000E 00000001 00000003 01"), index_error(3, 3)},
  };
  for (const auto& c : cases) {
    Reader in{std::span<const std::uint8_t>(c.input)};
    EXPECT_EQ(c.read(in), c.error) << c.name;
  }
}

TEST(AccessKeys, Forms) {
  const iam::Resource root{"root", iam::ResourceKind::Actor, iam::Level(iam::Level::Root{})};
  iam::Actor owner;
  owner.res = root;
  owner.roles = {iam::Role::Owner};
  // Left at its defaults: the expected bytes show an empty id as a lone 00, kind Actor and level
  // No, then 01 for an empty role list.
  iam::Actor nobody;
  struct Case {
    std::string name;
    std::function<EncodeResult<void>(KeyBytes&)> write;
    KeyBytes expected;
  };
  // A role index starts with 00, as there are just three roles, so the closing 01 cannot be
  // mistaken for another role. In the owner's row 00000002 is Owner, followed by that 01.
  const std::vector<Case> cases = {
      {"kind Table", [](KeyBytes& o) { return resource_kind_ordered_write(iam::ResourceKind::Table, o); }, hex("00000004")},
      {"level No", [](KeyBytes& o) { return level_ordered_write(iam::Level(iam::Level::No{}), o); }, hex("00000000")},
      {"level Namespace", [](KeyBytes& o) { return level_ordered_write(iam::Level(iam::Level::Namespace{"ns"}), o); },
       hex("00000002 6E73 00")},
      {"level Database", [](KeyBytes& o) { return level_ordered_write(iam::Level(iam::Level::Database{"ns", "db"}), o); },
       hex("00000003 6E73 00 6462 00")},
      {"level Scope", [](KeyBytes& o) { return level_ordered_write(iam::Level(iam::Level::Scope{"ns", "db", "sc"}), o); },
       hex("00000004 6E73 00 6462 00 7363 00")},
      {"resource root", [&](KeyBytes& o) { return resource_ordered_write(root, o); }, hex("726F6F74 00 0000000E 00000001")},
      {"actor root Owner", [&](KeyBytes& o) { return actor_ordered_write(owner, o); },
       hex("726F6F74 00 0000000E 00000001 | 00000002 | 01")},
      {"anonymous actor", [&](KeyBytes& o) { return actor_ordered_write(nobody, o); }, hex("00 0000000E 00000000 | 01")},
  };
  for (const auto& c : cases) {
    KeyBytes out;
    ASSERT_TRUE(c.write(out).has_value()) << c.name;
    EXPECT_EQ(to_hex(out), to_hex(c.expected)) << c.name;
  }
}

TEST(AccessKeys, RoundTrips) {
  // The last level has two empty texts, each stored as its terminator alone: 00000003 00 00.
  const std::vector<iam::Level> levels = {
      iam::Level(iam::Level::No{}), iam::Level(iam::Level::Root{}), iam::Level(iam::Level::Namespace{"ns"}),
      iam::Level(iam::Level::Database{"ns", "db"}), iam::Level(iam::Level::Scope{"ns", "db", "sc"}),
      iam::Level(iam::Level::Database{"", ""})};
  for (const auto& level : levels) {
    iam::Actor actor;
    actor.res = iam::Resource{"ann", iam::ResourceKind::Actor, level};
    // Viewer stands twice with Editor between: roles have to return in order and with duplicates,
    // so a sorted or deduplicated list would not compare equal.
    actor.roles = {iam::Role::Viewer, iam::Role::Editor, iam::Role::Viewer};
    KeyBytes bytes;
    ASSERT_TRUE(actor_ordered_write(actor, bytes).has_value());
    Reader in{std::span<const std::uint8_t>(bytes)};
    auto back = actor_ordered_read(in);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, actor) << level.to_string();
    EXPECT_TRUE(in.empty());

    KeyBytes level_bytes;
    ASSERT_TRUE(level_ordered_write(level, level_bytes).has_value());
    Reader level_in{std::span<const std::uint8_t>(level_bytes)};
    auto level_back = level_ordered_read(level_in);
    ASSERT_TRUE(level_back.has_value());
    EXPECT_EQ(*level_back, level);
  }
  // Goes by number, so a kind added at the end of the enum is covered once kResourceKindCount
  // grows. The counter is eight bits wide: with a count of 256 or more it would wrap and the loop
  // would not end.
  for (std::uint8_t k = 0; k < iam::kResourceKindCount; ++k) {
    KeyBytes bytes;
    ASSERT_TRUE(resource_kind_ordered_write(static_cast<iam::ResourceKind>(k), bytes).has_value());
    Reader in{std::span<const std::uint8_t>(bytes)};
    auto back = resource_kind_ordered_read(in);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(static_cast<int>(*back), k);
  }
}

TEST(AccessKeys, NulInANameIsRefused) {
  KeyBytes out;
  // The length 3 is needed: built from the bare literal, the string would end at its first NUL and
  // hold just "a". Written as it stands, the name would read back as "a", with the b left over for
  // the next field.
  EXPECT_FALSE(level_ordered_write(iam::Level(iam::Level::Namespace{std::string("a\0b", 3)}), out).has_value());
  // A name that is a lone NUL would read back as the empty id and leave a stray 0x00 ahead of the
  // kind.
  EXPECT_FALSE(resource_ordered_write(iam::Resource{std::string("\0", 1), iam::ResourceKind::Any, {}}, out).has_value());
}

}  // namespace engine_key_ordered_definition_read_test
}  // namespace tolvane::key::ordered
