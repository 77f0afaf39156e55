// An edge device: where the UI reaches it and the token it sends there. Table "device".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kDeviceTable = "device";

struct DeviceModel {
  sql::Thing id;
  std::string token;
  std::string ip;
  std::uint16_t port = 0;
  std::uint16_t streaming_port = 0;
  std::string device_type;
  std::string device_target;
  std::string organization_id;
  std::string branch_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  bool operator==(const DeviceModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(DeviceModel, (id, token, ip, port, streaming_port, device_type, device_target,
                                      organization_id, branch_id, created_at, updated_at))

struct DeviceEntity {
  std::string id;
  std::string token;
  std::string ip;
  std::uint16_t port = 0;
  std::uint16_t streaming_port = 0;
  std::string device_type;
  std::string device_target;
  std::string organization_id;
  std::string branch_id;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  bool operator==(const DeviceEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(DeviceEntity, (id, token, ip, port, streaming_port, device_type, device_target,
                                       organization_id, branch_id, created_at, updated_at))

Decoded<DeviceEntity> json_decode(sql::DecodeTag<DeviceEntity>, Json&& j, sql::DecodeContext& c);
Decoded<DeviceModel> json_decode(sql::DecodeTag<DeviceModel>, Json&& j, sql::DecodeContext& c);
// Read straight from an engine value by the same rules: its id must be free of NUL.
bool value_read_check(sql::DecodeTag<DeviceModel>, const sql::Object& record);

Decoded<DeviceEntity> device_entity_from_json(Json j);
Decoded<std::vector<DeviceEntity>> device_entities_from_json(Json j);
Decoded<DeviceModel> device_model_from_json(Json j);
Decoded<std::vector<DeviceModel>> device_models_from_json(Json j);

void device_entity_to_json(const DeviceEntity& d, std::string& out);
std::string device_entity_to_json(const DeviceEntity& d);
void device_entities_to_json(const std::vector<DeviceEntity>& ds, std::string& out);
std::string device_entities_to_json(const std::vector<DeviceEntity>& ds);

Result<sql::Value> device_model_to_value(const DeviceModel& d);

DeviceModel device_entity_to_model(DeviceEntity d);
DeviceEntity device_model_to_entity(DeviceModel d);
std::vector<DeviceEntity> device_models_to_entities(std::vector<DeviceModel> ds);

}  // namespace tolvane::desktop::models
