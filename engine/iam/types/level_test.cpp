/*
 * Checks the texts, parents and containment of levels, and that equality goes by the parts and not
 * by the text. Small builders make the levels below No, and a default-made Level stands for No,
 * the variant's first alternative. Tables of cases drive the text and containment tests.
 */
#include "engine/iam/types/level.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::iam {
namespace engine_iam_types_level_test {

Level root() { return Level::Root{}; }
Level ns(std::string n) { return Level::Namespace{std::move(n)}; }
Level db(std::string n, std::string d) { return Level::Database{std::move(n), std::move(d)}; }
Level sc(std::string n, std::string d, std::string s) { return Level::Scope{std::move(n), std::move(d), std::move(s)}; }

TEST(Level, Texts) {
  struct Case {
    Level level;
    std::string_view text;
    std::string_view type;
  };
  // Empty names keep their prefixes and slashes, so the depth still shows in the text.
  const std::vector<Case> cases = {
      {Level{}, "No", "No"},
      {root(), "/", "Root"},
      {ns("app"), "/ns:app/", "Namespace"},
      {db("app", "main"), "/ns:app/db:main/", "Database"},
      {sc("app", "main", "web"), "/ns:app/db:main/scope:web/", "Scope"},
      // Names go in unchanged, quotes, slashes and colons included.
      {ns("a/b:\"c\\"), "/ns:a/b:\"c\\/", "Namespace"},
      {db("", ""), "/ns:/db:/", "Database"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.level.to_string(), c.text);
    EXPECT_EQ(c.level.type_name(), c.type);
  }
}

// Climbs the chain one step at a time from a scope up to Root, where it ends with no parent, as it
// does for No.
TEST(Level, Parents) {
  EXPECT_EQ(Level{}.parent(), std::nullopt);
  EXPECT_EQ(root().parent(), std::nullopt);
  EXPECT_EQ(ns("app").parent(), root());
  EXPECT_EQ(db("app", "main").parent(), ns("app"));
  EXPECT_EQ(sc("app", "main", "web").parent(), db("app", "main"));
}

TEST(Level, Within) {
  struct Case {
    Level level;
    Level ancestor;
    bool within;
  };
  // Containment is tried in both directions, since a level above is not within one below. Database
  // main of namespace other has the depth and last name of main in app, yet differs in the first
  // name, so it is not within it.
  const std::vector<Case> cases = {
      {root(), root(), true},
      {ns("app"), root(), true},
      {sc("app", "main", "web"), root(), true},
      {sc("app", "main", "web"), ns("app"), true},
      {sc("app", "main", "web"), db("app", "main"), true},
      {sc("app", "main", "web"), sc("app", "main", "web"), true},
      {db("app", "main"), db("app", "main"), true},
      {root(), ns("app"), false},
      {ns("app"), db("app", "main"), false},
      {db("app", "main"), ns("other"), false},
      {db("app", "main"), db("app", "other"), false},
      {db("other", "main"), db("app", "main"), false},
      {sc("app", "main", "web"), sc("app", "main", "api"), false},
      // No stands apart from the chain.
      {Level{}, Level{}, true},
      {Level{}, root(), false},
      {root(), Level{}, false},
      {ns("app"), Level{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.level.is_within(c.ancestor), c.within) << c.level.to_string() << " in " << c.ancestor.to_string();
  }
}

// Texts of different levels can coincide; the levels do not.
TEST(Level, SameTextIsNotTheSameLevel) {
  // The single name a/db:b gives /ns:a/db:b/, which is also the text of database b in namespace a.
  const Level tricky = ns("a/db:b");
  const Level database = db("a", "b");
  ASSERT_EQ(tricky.to_string(), database.to_string());
  EXPECT_NE(tricky, database);
  // Refused by depth, 1 against 2. The reverse below passes the depth check and fails on the
  // names, "a" against "a/db:b".
  EXPECT_FALSE(tricky.is_within(database));
  EXPECT_FALSE(database.is_within(tricky));
  EXPECT_FALSE(sc("a", "b", "c").is_within(tricky));
  EXPECT_FALSE(db("a/db:b", "x").is_within(database));
  // Here the first name is the whole "a/db:b", so the database does lie below that namespace.
  EXPECT_TRUE(db("a/db:b", "x").is_within(tricky));
}

TEST(Level, CopyOwnsItsNames) {
  auto original = std::make_unique<Level>(sc("app", "main", "web"));
  const Level copy = *original;
  // The source is destroyed before the comparison, so a copy that merely pointed at its names
  // would read freed memory.
  original.reset();
  EXPECT_EQ(copy, sc("app", "main", "web"));
}

}  // namespace engine_iam_types_level_test
}  // namespace tolvane::iam
