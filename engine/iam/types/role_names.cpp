/*
 * Matches a name against the lower-case role names and turns the matching position into the Role.
 * The list form applies this to each name in turn.
 */
#include "engine/iam/types/role_names.h"

#include <array>
#include <cstddef>

namespace tolvane::iam {

namespace {

// In the order of Role's enumerators, because role_from_text casts the position to a Role.
constexpr std::array<std::string_view, 3> kLowerNames = {"viewer", "editor", "owner"};

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

Result<Role> role_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kLowerNames.size(); ++i) {
    if (equals_ascii_lower(text, kLowerNames[i])) return static_cast<Role>(i);
  }
  return fail(err::IamError{err::AccessError::invalid_role(std::string(text))});
}

Result<std::vector<Role>> roles_from_texts(std::span<const std::string> texts) {
  std::vector<Role> roles;
  roles.reserve(texts.size());
  // TRY leaves at the first error, dropping the roles gathered so far.
  for (const auto& text : texts) roles.push_back(TRY(role_from_text(text)));
  return roles;
}

}  // namespace tolvane::iam
