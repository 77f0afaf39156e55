#include "desktop/models/device.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<DeviceModel, DeviceEntity>());

Decoded<DeviceEntity> json_decode(sql::DecodeTag<DeviceEntity>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<DeviceEntity>(std::move(j), c);
}
Decoded<DeviceModel> json_decode(sql::DecodeTag<DeviceModel>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<DeviceModel>(std::move(j), c);
}
bool value_read_check(sql::DecodeTag<DeviceModel>, const sql::Object& record) {
  return !codec::record_id_has_nul(record);
}

Decoded<DeviceEntity> device_entity_from_json(Json j) { return codec::decode<DeviceEntity>(std::move(j)); }
Decoded<std::vector<DeviceEntity>> device_entities_from_json(Json j) {
  return codec::decode<std::vector<DeviceEntity>>(std::move(j));
}
Decoded<DeviceModel> device_model_from_json(Json j) { return codec::decode<DeviceModel>(std::move(j)); }
Decoded<std::vector<DeviceModel>> device_models_from_json(Json j) {
  return codec::decode<std::vector<DeviceModel>>(std::move(j));
}

void device_entity_to_json(const DeviceEntity& d, std::string& out) { codec::write_json(d, out); }
std::string device_entity_to_json(const DeviceEntity& d) { return codec::to_json_text(d); }
void device_entities_to_json(const std::vector<DeviceEntity>& ds, std::string& out) { codec::write_json(ds, out); }
std::string device_entities_to_json(const std::vector<DeviceEntity>& ds) { return codec::to_json_text(ds); }

Result<sql::Value> device_model_to_value(const DeviceModel& d) { return codec::encode_value(d); }

DeviceModel device_entity_to_model(DeviceEntity d) {
  return DeviceModel{thing_from_text_id(kDeviceTable, d.id),
                     std::move(d.token),
                     std::move(d.ip),
                     d.port,
                     d.streaming_port,
                     std::move(d.device_type),
                     std::move(d.device_target),
                     std::move(d.organization_id),
                     std::move(d.branch_id),
                     std::move(d.created_at),
                     std::move(d.updated_at)};
}

DeviceEntity device_model_to_entity(DeviceModel d) {
  return DeviceEntity{entity_id_text(d.id.id),
                      std::move(d.token),
                      std::move(d.ip),
                      d.port,
                      d.streaming_port,
                      std::move(d.device_type),
                      std::move(d.device_target),
                      std::move(d.organization_id),
                      std::move(d.branch_id),
                      std::move(d.created_at),
                      std::move(d.updated_at)};
}

std::vector<DeviceEntity> device_models_to_entities(std::vector<DeviceModel> ds) {
  std::vector<DeviceEntity> out;
  out.reserve(ds.size());
  for (auto& d : ds) out.push_back(device_model_to_entity(std::move(d)));
  return out;
}

}  // namespace tolvane::desktop::models
