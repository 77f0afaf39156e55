// A camera: where it is reached, its edge device, its room and its recognition settings.
// Stored inside its room's record; the table "camera" is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/codec.h"
#include "desktop/models/rec_settings.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kCameraTable = "camera";

struct CameraModel {
  sql::Thing id;
  std::string name;
  std::string protocol;
  std::optional<std::vector<std::string>> login_password;
  std::string ip_address;
  std::uint16_t port = 0;
  std::string url;
  bool is_ptz = false;
  std::uint8_t channel = 0;
  std::string organization_id;
  std::string branch_id;
  std::string room_id;
  std::string device_id;
  std::string created_at;
  std::optional<std::string> updated_at;
  RecSettingsModel rec_settings;
  bool operator==(const CameraModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(CameraModel, (id, name, protocol, login_password, ip_address, port, url, is_ptz, channel,
                                      organization_id, branch_id, room_id, device_id, created_at, updated_at,
                                      rec_settings))

struct CameraEntity {
  std::string id;
  std::string name;
  std::string protocol;
  std::optional<std::vector<std::string>> login_password;
  std::string ip_address;
  std::uint16_t port = 0;
  std::string url;
  bool is_ptz = false;
  std::uint8_t channel = 0;
  std::string organization_id;
  std::string branch_id;
  std::string room_id;
  std::string device_id;
  std::string created_at;
  std::optional<std::string> updated_at;
  RecSettingsEntity rec_settings;
  bool operator==(const CameraEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(CameraEntity, (id, name, protocol, login_password, ip_address, port, url, is_ptz, channel,
                                       organization_id, branch_id, room_id, device_id, created_at, updated_at,
                                       rec_settings))

// Ids with NUL are refused, also inside a room's camera list.
Decoded<CameraEntity> json_decode(sql::DecodeTag<CameraEntity>, Json&& j, sql::DecodeContext& c);
Decoded<CameraModel> json_decode(sql::DecodeTag<CameraModel>, Json&& j, sql::DecodeContext& c);
// Read straight from an engine value by the same rules: its id must be free of NUL.
bool value_read_check(sql::DecodeTag<CameraModel>, const sql::Object& record);

Decoded<CameraEntity> camera_entity_from_json(Json j);
Decoded<std::vector<CameraEntity>> camera_entities_from_json(Json j);
Decoded<CameraModel> camera_model_from_json(Json j);
Decoded<std::vector<CameraModel>> camera_models_from_json(Json j);

void camera_entity_to_json(const CameraEntity& c, std::string& out);
std::string camera_entity_to_json(const CameraEntity& c);
void camera_entities_to_json(const std::vector<CameraEntity>& cs, std::string& out);
std::string camera_entities_to_json(const std::vector<CameraEntity>& cs);

Result<sql::Value> camera_model_to_value(const CameraModel& c);
Result<sql::Value> camera_models_to_value(const std::vector<CameraModel>& cs);

CameraModel camera_entity_to_model(CameraEntity c);
CameraEntity camera_model_to_entity(CameraModel c);
std::vector<CameraModel> camera_entities_to_models(std::vector<CameraEntity> cs);
std::vector<CameraEntity> camera_models_to_entities(std::vector<CameraModel> cs);

}  // namespace tolvane::desktop::models
