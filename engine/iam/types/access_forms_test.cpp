// The JSON, debug and stored forms of the access records.
#include "engine/iam/types/access_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/encoding.h"

namespace tolvane::iam {
namespace engine_iam_types_access_forms_test {

// Used by both the JSON and the stored test, so one actor fixes both forms; every field differs
// from the default actor's except the kind.
Actor root_owner() {
  return Actor{Resource{"root", ResourceKind::Actor, Level(Level::Root{})}, {Role::Owner}};
}

// Turns a failed result into text as well, so a failure shows up as a mismatch that carries the
// reason, and no case dereferences an empty result.
std::string dumped(const Result<sql::Json>& j) { return j ? j->dump() : "error: " + j.error().to_string(); }

TEST(AccessForms, Json) {
  struct Case {
    std::string name;
    Result<sql::Json> json;
    std::string text;
  };
  // Level changes shape with its depth: No and Root are bare strings, Namespace wraps one string,
  // and Database and Scope wrap arrays. The default actor has no special form here; it is written
  // out with its empty id and level "No".
  const std::vector<Case> cases = {
      {"kind", resource_kind_to_json(ResourceKind::Analyzer), R"("Analyzer")"},
      {"level No", level_to_json(Level(Level::No{})), R"("No")"},
      {"level Root", level_to_json(Level(Level::Root{})), R"("Root")"},
      {"level Namespace", level_to_json(Level(Level::Namespace{"test"})), R"({"Namespace":"test"})"},
      {"level Database", level_to_json(Level(Level::Database{"ns", "db"})), R"({"Database":["ns","db"]})"},
      {"level Scope", level_to_json(Level(Level::Scope{"ns", "db", "sc"})), R"({"Scope":["ns","db","sc"]})"},
      {"resource", resource_to_json(Resource{"t", ResourceKind::Table, Level(Level::Namespace{"ns"})}),
       R"(["t","Table",{"Namespace":"ns"}])"},
      {"actor", actor_to_json(root_owner()), R"({"res":["root","Actor","Root"],"roles":["Owner"]})"},
      {"actor without roles", actor_to_json(Actor{}), R"({"res":["","Actor","No"],"roles":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(dumped(c.json), c.text) << c.name;
}

TEST(AccessForms, Debug) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The id is escaped as well as quoted, so a"b appears as "a\"b"; Resource::to_string quotes it
  // but leaves an inner quote bare.
  const std::vector<Case> cases = {
      {resource_kind_debug(ResourceKind::Table), "Table"},
      {resource_kind_debug(ResourceKind::Any), "Any"},
      {resource_debug(Resource{"root", ResourceKind::Actor, Level(Level::Root{})}), R"(Resource("root", Actor, Root))"},
      {resource_debug(Resource{"", ResourceKind::Any, Level(Level::No{})}), R"(Resource("", Any, No))"},
      {resource_debug(Resource{"t", ResourceKind::Table, Level(Level::Namespace{"ns"})}),
       R"(Resource("t", Table, Namespace("ns")))"},
      {resource_debug(Resource{"a\"b", ResourceKind::Document, Level(Level::Database{"ns", "db"})}),
       R"(Resource("a\"b", Document, Database("ns", "db")))"},
      {resource_debug(Resource{"u", ResourceKind::Actor, Level(Level::Scope{"ns", "db", "sc"})}),
       R"(Resource("u", Actor, Scope("ns", "db", "sc")))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Spaces are dropped so the inputs can be written byte by byte. A literal that does not decode
// becomes DE AD, which does not start with the revision 1 of a stored actor, so a typo fails its
// case instead of passing unnoticed.
sql::stored::StoredBytes hex(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits.push_back(c);
  return util::hex_decode(digits).value_or(sql::stored::StoredBytes{0xDE, 0xAD});
}

TEST(AccessForms, StoredActor) {
  sql::stored::StoredBytes out;
  ASSERT_TRUE(actor_revisioned_write(root_owner(), out).has_value());
  // Byte by byte: 01 actor revision, 01 resource revision, 04 and "root", 01 0e the kind's
  // revision and number 14 (Actor), 01 01 the level's revision and Root, 01 one role, 01 02 the
  // role's revision and Owner.
  EXPECT_EQ(util::hex_encode(out), "010104726f6f74010e0101010102");

  sql::stored::StoredReader in(out);
  auto back = actor_revisioned_read(in);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, root_owner());
  // Bytes left over would mean that the reader and the writer disagree on the layout, even if the
  // actor came back equal.
  EXPECT_TRUE(in.empty());

  out.clear();
  ASSERT_TRUE(actor_revisioned_write(Actor{}, out).has_value());
  sql::stored::StoredReader empty_in(out);
  auto anonymous = actor_revisioned_read(empty_in);
  ASSERT_TRUE(anonymous.has_value());
  EXPECT_TRUE(anonymous->roles.empty());
  EXPECT_EQ(out.back(), 0x00);  // the role count
}

TEST(AccessForms, DamagedStoredActor) {
  const std::string de = "A deserialization error occured: ";
  struct Case {
    std::string name;
    sql::stored::StoredBytes input;
    std::string error;
  };
  // Each input is a good root actor up to the point named. The first three variant errors after
  // the revision come from the last byte given: 0F follows kind 14, 05 is no level, 03 is past
  // Owner (2). The cut one ends where the role count is due, so the reader must report the end of
  // input and not take it as no roles.
  const std::vector<Case> cases = {
      {"actor revision 2", hex("02"), de + "Unknown 'Actor' variant 2."},
      {"kind 15", hex("01 01 04 72 6F 6F 74 01 0F"), de + "Unknown 'ResourceKind' variant 15."},
      {"level 5", hex("01 01 04 72 6F 6F 74 01 0E 01 05"), de + "Unknown 'Level' variant 5."},
      {"role 3", hex("01 01 04 72 6F 6F 74 01 0E 01 01 01 01 03"), de + "Unknown 'Role' variant 3."},
      {"cut after the level", hex("01 01 04 72 6F 6F 74 01 0E 01 01"),
       de + "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
  };
  for (const auto& c : cases) {
    sql::stored::StoredReader in(c.input);
    auto r = actor_revisioned_read(in);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
  }
}

}  // namespace engine_iam_types_access_forms_test
}  // namespace tolvane::iam
