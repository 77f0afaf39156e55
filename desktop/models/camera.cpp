#include "desktop/models/camera.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<CameraModel, CameraEntity>());

Decoded<CameraEntity> json_decode(sql::DecodeTag<CameraEntity>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<CameraEntity>(std::move(j), c);
}
Decoded<CameraModel> json_decode(sql::DecodeTag<CameraModel>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<CameraModel>(std::move(j), c);
}
bool value_read_check(sql::DecodeTag<CameraModel>, const sql::Object& record) {
  return !codec::record_id_has_nul(record);
}

Decoded<CameraEntity> camera_entity_from_json(Json j) { return codec::decode<CameraEntity>(std::move(j)); }
Decoded<std::vector<CameraEntity>> camera_entities_from_json(Json j) {
  return codec::decode<std::vector<CameraEntity>>(std::move(j));
}
Decoded<CameraModel> camera_model_from_json(Json j) { return codec::decode<CameraModel>(std::move(j)); }
Decoded<std::vector<CameraModel>> camera_models_from_json(Json j) {
  return codec::decode<std::vector<CameraModel>>(std::move(j));
}

void camera_entity_to_json(const CameraEntity& c, std::string& out) { codec::write_json(c, out); }
std::string camera_entity_to_json(const CameraEntity& c) { return codec::to_json_text(c); }
void camera_entities_to_json(const std::vector<CameraEntity>& cs, std::string& out) { codec::write_json(cs, out); }
std::string camera_entities_to_json(const std::vector<CameraEntity>& cs) { return codec::to_json_text(cs); }

Result<sql::Value> camera_model_to_value(const CameraModel& c) { return codec::encode_value(c); }
Result<sql::Value> camera_models_to_value(const std::vector<CameraModel>& cs) { return codec::encode_value(cs); }

CameraModel camera_entity_to_model(CameraEntity c) {
  return CameraModel{thing_from_text_id(kCameraTable, c.id),
                     std::move(c.name),
                     std::move(c.protocol),
                     std::move(c.login_password),
                     std::move(c.ip_address),
                     c.port,
                     std::move(c.url),
                     c.is_ptz,
                     c.channel,
                     std::move(c.organization_id),
                     std::move(c.branch_id),
                     std::move(c.room_id),
                     std::move(c.device_id),
                     std::move(c.created_at),
                     std::move(c.updated_at),
                     rec_settings_entity_to_model(std::move(c.rec_settings))};
}

CameraEntity camera_model_to_entity(CameraModel c) {
  return CameraEntity{entity_id_text(c.id.id),
                      std::move(c.name),
                      std::move(c.protocol),
                      std::move(c.login_password),
                      std::move(c.ip_address),
                      c.port,
                      std::move(c.url),
                      c.is_ptz,
                      c.channel,
                      std::move(c.organization_id),
                      std::move(c.branch_id),
                      std::move(c.room_id),
                      std::move(c.device_id),
                      std::move(c.created_at),
                      std::move(c.updated_at),
                      rec_settings_model_to_entity(std::move(c.rec_settings))};
}

std::vector<CameraModel> camera_entities_to_models(std::vector<CameraEntity> cs) {
  std::vector<CameraModel> out;
  out.reserve(cs.size());
  for (auto& c : cs) out.push_back(camera_entity_to_model(std::move(c)));
  return out;
}

std::vector<CameraEntity> camera_models_to_entities(std::vector<CameraModel> cs) {
  std::vector<CameraEntity> out;
  out.reserve(cs.size());
  for (auto& c : cs) out.push_back(camera_model_to_entity(std::move(c)));
  return out;
}

}  // namespace tolvane::desktop::models
