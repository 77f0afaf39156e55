/*
 * Checks the fixed role names, the reading of one role from text and the reading of a list.
 * Refusals are compared as whole errors, so the name kept inside the error counts as well as its
 * kind.
 */
#include "engine/iam/types/role_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::iam {
namespace engine_iam_types_role_names_test {

TEST(RoleNames, Names) {
  EXPECT_EQ(name(Role::Viewer), "Viewer");
  EXPECT_EQ(name(Role::Editor), "Editor");
  EXPECT_EQ(name(Role::Owner), "Owner");
}

TEST(RoleNames, FromText) {
  struct Case {
    std::string_view text;
    std::optional<Role> role;
  };
  // Letter case is ignored, but spaces are not trimmed and a longer word such as Owners does not
  // match. In UTF-8 ownér takes six bytes against the five of owner, so its length already refuses
  // it.
  const std::vector<Case> cases = {
      {"viewer", Role::Viewer}, {"Editor", Role::Editor}, {"OWNER", Role::Owner}, {"oWnEr", Role::Owner},
      {" owner", std::nullopt}, {"owner ", std::nullopt}, {"", std::nullopt},    {"superuser", std::nullopt},
      {"ownér", std::nullopt},  {"Owners", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto role = role_from_text(c.text);
    if (c.role) {
      ASSERT_TRUE(role.has_value()) << c.text;
      EXPECT_EQ(*role, *c.role);
    } else {
      ASSERT_FALSE(role.has_value()) << c.text;
      EXPECT_EQ(role.error(), EngineError(err::IamError{err::AccessError::invalid_role(std::string(c.text))}));
    }
  }
}

TEST(RoleNames, RefusalTextKeepsTheNameAsGiven) {
  EXPECT_EQ(role_from_text("SuperUser").error().to_string(), "IAM error: Invalid role 'SuperUser'");
  EXPECT_EQ(role_from_text("").error().to_string(), "IAM error: Invalid role ''");
}

TEST(RoleNames, Lists) {
  // The result keeps the order and the repeated editor; it is not a set.
  const std::vector<std::string> names = {"viewer", "EDITOR", "Owner", "editor"};
  EXPECT_EQ(roles_from_texts(names), (std::vector<Role>{Role::Viewer, Role::Editor, Role::Owner, Role::Editor}));
  // No names give an empty list, not an error.
  EXPECT_EQ(roles_from_texts({}), std::vector<Role>{});
}

TEST(RoleNames, ListStopsAtTheFirstUnknownName) {
  // Holds two unknown names, so the error shows which was met first: admin, not root.
  const std::vector<std::string> names = {"viewer", "admin", "root", "owner"};
  const auto roles = roles_from_texts(names);
  ASSERT_FALSE(roles.has_value());
  EXPECT_EQ(roles.error(), EngineError(err::IamError{err::AccessError::invalid_role("admin")}));
}

}  // namespace engine_iam_types_role_names_test
}  // namespace tolvane::iam
