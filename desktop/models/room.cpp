#include "desktop/models/room.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<RoomModel, RoomEntity>());

Decoded<RoomEntity> json_decode(sql::DecodeTag<RoomEntity>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<RoomEntity>(std::move(j), c);
}
Decoded<RoomModel> json_decode(sql::DecodeTag<RoomModel>, Json&& j, sql::DecodeContext& c) {
  return codec::decode_checked_id<RoomModel>(std::move(j), c);
}
bool value_read_check(sql::DecodeTag<RoomModel>, const sql::Object& record) {
  return !codec::record_id_has_nul(record);
}

Decoded<RoomEntity> room_entity_from_json(Json j) { return codec::decode<RoomEntity>(std::move(j)); }
Decoded<std::vector<RoomEntity>> room_entities_from_json(Json j) {
  return codec::decode<std::vector<RoomEntity>>(std::move(j));
}
Decoded<RoomModel> room_model_from_json(Json j) { return codec::decode<RoomModel>(std::move(j)); }
Decoded<std::vector<RoomModel>> room_models_from_json(Json j) {
  return codec::decode<std::vector<RoomModel>>(std::move(j));
}

void room_entity_to_json(const RoomEntity& r, std::string& out) { codec::write_json(r, out); }
std::string room_entity_to_json(const RoomEntity& r) { return codec::to_json_text(r); }
void room_entities_to_json(const std::vector<RoomEntity>& rs, std::string& out) { codec::write_json(rs, out); }
std::string room_entities_to_json(const std::vector<RoomEntity>& rs) { return codec::to_json_text(rs); }

Result<sql::Value> room_model_to_value(const RoomModel& r) { return codec::encode_value(r); }

RoomModel room_entity_to_model(RoomEntity r) {
  return RoomModel{thing_from_text_id(kRoomTable, r.id),
                   std::move(r.name),
                   std::move(r.room_type),
                   std::move(r.organization_id),
                   std::move(r.branch_id),
                   camera_entities_to_models(std::move(r.cameras)),
                   std::move(r.created_at),
                   std::move(r.updated_at)};
}

RoomEntity room_model_to_entity(RoomModel r) {
  return RoomEntity{entity_id_text(r.id.id),
                    std::move(r.name),
                    std::move(r.room_type),
                    std::move(r.organization_id),
                    std::move(r.branch_id),
                    camera_models_to_entities(std::move(r.cameras)),
                    std::move(r.created_at),
                    std::move(r.updated_at)};
}

std::vector<RoomEntity> room_models_to_entities(std::vector<RoomModel> rs) {
  std::vector<RoomEntity> out;
  out.reserve(rs.size());
  for (auto& r : rs) out.push_back(room_model_to_entity(std::move(r)));
  return out;
}

}  // namespace tolvane::desktop::models
