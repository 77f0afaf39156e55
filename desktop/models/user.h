// The signed-in operator as the cloud service describes them. Table "user", one record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kUserTable = "user";

struct UserModel {
  sql::Thing id;
  std::optional<std::string> branch_id;
  std::optional<std::string> organization_id;
  std::string username;
  std::string phone_number;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::optional<std::string> role;
  bool operator==(const UserModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(UserModel,
                        (id, branch_id, organization_id, username, phone_number, first_name, last_name, email, role))

struct UserEntity {
  std::string id;
  std::optional<std::string> branch_id;
  std::optional<std::string> organization_id;
  std::string username;
  std::string phone_number;
  std::string first_name;
  std::string last_name;
  std::string email;
  std::optional<std::string> role;
  bool operator==(const UserEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(UserEntity,
                        (id, branch_id, organization_id, username, phone_number, first_name, last_name, email, role))

// A stored user has no key for an absent optional field.
template <>
inline constexpr bool kLeavesOutAbsent<UserModel> = true;

Decoded<UserEntity> json_decode(sql::DecodeTag<UserEntity>, Json&& j, sql::DecodeContext& c);
Decoded<UserModel> json_decode(sql::DecodeTag<UserModel>, Json&& j, sql::DecodeContext& c);
// Read straight from an engine value by the same rules: its id must be free of NUL.
bool value_read_check(sql::DecodeTag<UserModel>, const sql::Object& record);

Decoded<UserEntity> user_entity_from_json(Json j);
Decoded<UserModel> user_model_from_json(Json j);
Decoded<std::vector<UserModel>> user_models_from_json(Json j);

void user_entity_to_json(const UserEntity& u, std::string& out);
std::string user_entity_to_json(const UserEntity& u);

Result<sql::Value> user_model_to_value(const UserModel& u);

UserModel user_entity_to_model(UserEntity u);
UserEntity user_model_to_entity(UserModel u);

}  // namespace tolvane::desktop::models
