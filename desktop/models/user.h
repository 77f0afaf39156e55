// The signed-in operator as the cloud service describes them. Table "user", one record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kUserTable = "user";

template <class IdForm>
struct User {
  using Form = IdForm;
  IdForm id;
  std::optional<std::string> branch_id;
  std::optional<std::string> organization_id;
  std::string username;
  std::string phone_number;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::optional<std::string> role;
  bool operator==(const User&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(User, kRecordName,
                                   (id, branch_id, organization_id, username, phone_number, first_name, last_name,
                                    email, role))
};

TOLVANE_RECORD_FORMS(User)
template <class IdForm>
inline constexpr std::string_view kTableOf<User<IdForm>> = kUserTable;

// A stored user has no key for an absent optional field.
template <>
inline constexpr bool kLeavesOutAbsent<UserModel> = true;

}  // namespace tolvane::desktop::models
