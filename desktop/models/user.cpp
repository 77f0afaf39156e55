#include "desktop/models/user.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<UserModel, UserEntity>());

Decoded<UserEntity> json_decode(sql::DecodeTag<UserEntity>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<UserEntity>(std::move(j), c);
}
Decoded<UserModel> json_decode(sql::DecodeTag<UserModel>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<UserModel>(std::move(j), c);
}
bool value_read_check(sql::DecodeTag<UserModel>, const sql::Object& record) {
  return !codec::record_id_has_nul(record);
}

Decoded<UserEntity> user_entity_from_json(Json j) { return codec::decode<UserEntity>(std::move(j)); }
Decoded<UserModel> user_model_from_json(Json j) { return codec::decode<UserModel>(std::move(j)); }
Decoded<std::vector<UserModel>> user_models_from_json(Json j) {
  return codec::decode<std::vector<UserModel>>(std::move(j));
}

void user_entity_to_json(const UserEntity& u, std::string& out) { codec::write_json(u, out); }
std::string user_entity_to_json(const UserEntity& u) { return codec::to_json_text(u); }

Result<sql::Value> user_model_to_value(const UserModel& u) { return codec::encode_value(u); }

UserModel user_entity_to_model(UserEntity u) {
  return UserModel{thing_from_text_id(kUserTable, u.id), std::move(u.branch_id),  std::move(u.organization_id),
                   std::move(u.username),                std::move(u.phone_number), std::move(u.first_name),
                   std::move(u.last_name),               std::move(u.email),        std::move(u.role)};
}

UserEntity user_model_to_entity(UserModel u) {
  return UserEntity{entity_id_text(u.id.id), std::move(u.branch_id),    std::move(u.organization_id),
                    std::move(u.username),   std::move(u.phone_number), std::move(u.first_name),
                    std::move(u.last_name),  std::move(u.email),        std::move(u.role)};
}

}  // namespace tolvane::desktop::models
