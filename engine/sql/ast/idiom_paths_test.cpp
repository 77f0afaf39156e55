/*
 * Checks the path helpers against paths built by hand with field, index and path, and then
 * part_eq, on which the record-id test relies. The expected texts also pin how display() prints
 * parts, so a change there can fail the slash-path and hash cases.
 */
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value_ops/compare.h"

#include <gtest/gtest.h>

#include "engine/sql/text/display.h"
#include "engine/util/md5.h"

namespace tolvane::sql {
namespace engine_sql_ast_idiom_paths_test {

Part field(std::string name) { return Part(Part::Field{Ident{std::move(name)}}); }
Part index(Number n) { return Part(Part::Index{std::move(n)}); }
Idiom path(std::vector<Part> parts) { return Idiom(std::move(parts)); }

TEST(IdiomPaths, SlashPaths) {
  // Names that are not plain identifiers keep their backticks in the slash path; only dots and
  // brackets are rewritten.
  const std::pair<Idiom, std::string> cases[] = {
      {path({field("a"), field("b"), index(Number(std::int64_t{0}))}), "/a/b/0"},
      {path({index(Number(std::int64_t{0})), field("a")}), "//0/a"},
      {Idiom{}, "/"},
      {path({field("a-b"), field("c d")}), "/`a-b`/`c d`"},
      {path({field("a"), Part(Part::All{}), Part(Part::Last{})}), "/a/*/$"},
  };
  for (const auto& [idiom, expected] : cases) EXPECT_EQ(idiom_to_path(idiom), expected);
}

TEST(IdiomPaths, HashIsTheDigestOfTheText) {
  const Idiom a = path({field("a"), field("b")});
  // The digest is taken from the dotted text "a.b", not from the slash path "/a/b".
  EXPECT_EQ(idiom_to_hash(a), util::md5_hex("a.b"));
  EXPECT_EQ(idiom_to_hash(a).size(), 32u);
  // Paths with equal texts hash alike, whatever their parts.
  EXPECT_EQ(idiom_to_hash(path({Part(Part::First{})})),
            idiom_to_hash(path({index(Number(std::int64_t{0}))})));
  EXPECT_EQ(idiom_to_hash(Idiom{}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(IdiomPaths, RecordIdAndMultiYield) {
  EXPECT_TRUE(idiom_is_id(path({field("id")})));
  EXPECT_TRUE(idiom_is_id(idiom_from_name("id")));
  EXPECT_FALSE(idiom_is_id(path({field("id"), field("x")})));
  EXPECT_FALSE(idiom_is_id(path({index(Number(std::int64_t{0}))})));
  EXPECT_FALSE(idiom_is_id(path({field("ID")})));
  EXPECT_FALSE(idiom_is_id(Idiom{}));
  // Both calls must give the same address, as the path is a single static.
  EXPECT_EQ(&id_path(), &id_path());

  Graph plain;
  Graph aliased;
  aliased.alias = path({field("x")});
  EXPECT_FALSE(idiom_is_multi_yield(path({field("a"), Part(plain)})));
  // One aliased graph step is enough, even after a step without an alias.
  EXPECT_TRUE(idiom_is_multi_yield(path({field("a"), Part(plain), Part(aliased)})));
  EXPECT_FALSE(idiom_is_multi_yield(Idiom{}));
}

TEST(IdiomPaths, RestPushFromNameClone) {
  const Idiom one = path({field("a")});
  EXPECT_TRUE(idiom_next(one).empty());
  // The temporary path is gone after this statement, which is fine here because the result is
  // empty and is not kept.
  EXPECT_TRUE(idiom_next(Idiom{}).empty());
  const Idiom three = path({field("a"), field("b"), Part(Part::All{})});
  const auto rest = idiom_next(three);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.data(), three.parts.data() + 1);  // a view, nothing copied

  EXPECT_EQ(idiom_push(Idiom{}, field("x")), path({field("x")}));
  EXPECT_EQ(display(idiom_push(one, Part(Part::Flatten{}))), "a\u2026");
  // Unlike make_constant_path, which would turn "123" into an Index part, this keeps digits as a
  // Field name.
  EXPECT_EQ(idiom_from_name("123"), path({field("123")}));  // the name as given

  Graph g;
  g.what.tables = {Table{"t"}};
  g.cond = Cond{Value(Strand{"c"})};
  Idiom source = path({field("a"), Part(g), Part(Part::Where{Value(Array{{Value(true)}})})});
  Idiom copy = idiom_clone(source);
  EXPECT_EQ(copy, source);
  // Changes a value deep inside the source after cloning. If the copy shared the graph step or its
  // condition, both paths would change together and the inequality below would fail.
  std::get<Graph>(source.parts[1]).cond->value = Value();
  EXPECT_NE(copy, source);
}

TEST(IdiomPaths, PartEquality) {
  // Numbers match by value across integer and float, so 1 equals 1.0, but the kind of part must
  // match too: the field "1" is not the index 1.
  EXPECT_TRUE(part_eq(index(Number(std::int64_t{1})), index(Number(1.0))));
  EXPECT_FALSE(part_eq(index(Number(std::int64_t{1})), field("1")));
  EXPECT_TRUE(part_eq(Part(Part::All{}), Part(Part::All{})));
  EXPECT_FALSE(part_eq(Part(Part::All{}), Part(Part::Last{})));
  EXPECT_FALSE(part_eq(field("a"), field("A")));
  // Method arguments follow the same numeric rule: 2 equals 2.0.
  EXPECT_TRUE(part_eq(Part(Part::Method{"m", {Value(Number(std::int64_t{2}))}}),
                      Part(Part::Method{"m", {Value(Number(2.0))}})));
  // The argument count matters: no argument differs from one default Value.
  EXPECT_FALSE(part_eq(Part(Part::Method{"m", {}}), Part(Part::Method{"m", {Value()}})));
  Graph a;
  Graph b;
  b.alias = Idiom{};
  EXPECT_FALSE(part_eq(Part(a), Part(b)));  // an absent alias equals only an absent one
}

TEST(IdiomPaths, IdentDebug) {
  // With the C++ escapes resolved, the name a"b is expected as "a\"b" inside the brackets.
  EXPECT_EQ(ident_debug(Ident{"a\"b"}), "Ident(\"a\\\"b\")");
  EXPECT_EQ(ident_debug(Ident{"x"}, true), "Ident(\n    \"x\",\n)");
}

}  // namespace engine_sql_ast_idiom_paths_test
}  // namespace tolvane::sql
