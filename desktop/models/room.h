// A room and its cameras (stored inside the room's record in table "room").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/camera.h"
#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kRoomTable = "room";

struct RoomModel {
  sql::Thing id;
  std::string name;
  std::string room_type;
  std::string organization_id;
  std::string branch_id;
  std::vector<CameraModel> cameras;
  std::string created_at;
  std::optional<std::string> updated_at;
  bool operator==(const RoomModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(RoomModel, (id, name, room_type, organization_id, branch_id, cameras, created_at, updated_at))

struct RoomEntity {
  std::string id;
  std::string name;
  std::string room_type;
  std::string organization_id;
  std::string branch_id;
  std::vector<CameraEntity> cameras;
  std::string created_at;
  std::optional<std::string> updated_at;
  bool operator==(const RoomEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(RoomEntity, (id, name, room_type, organization_id, branch_id, cameras, created_at, updated_at))

// A stored room has no updated_at key while it is absent.
template <>
inline constexpr bool kLeavesOutAbsent<RoomModel> = true;

Decoded<RoomEntity> json_decode(sql::DecodeTag<RoomEntity>, Json&& j, sql::DecodeContext& c);
Decoded<RoomModel> json_decode(sql::DecodeTag<RoomModel>, Json&& j, sql::DecodeContext& c);
// Read straight from an engine value by the same rules: its id must be free of NUL.
bool value_read_check(sql::DecodeTag<RoomModel>, const sql::Object& record);

Decoded<RoomEntity> room_entity_from_json(Json j);
Decoded<std::vector<RoomEntity>> room_entities_from_json(Json j);
Decoded<RoomModel> room_model_from_json(Json j);
Decoded<std::vector<RoomModel>> room_models_from_json(Json j);

void room_entity_to_json(const RoomEntity& r, std::string& out);
std::string room_entity_to_json(const RoomEntity& r);
void room_entities_to_json(const std::vector<RoomEntity>& rs, std::string& out);
std::string room_entities_to_json(const std::vector<RoomEntity>& rs);

Result<sql::Value> room_model_to_value(const RoomModel& r);

RoomModel room_entity_to_model(RoomEntity r);
RoomEntity room_model_to_entity(RoomModel r);
std::vector<RoomEntity> room_models_to_entities(std::vector<RoomModel> rs);

}  // namespace tolvane::desktop::models
