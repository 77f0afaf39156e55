// A room and its cameras (stored inside the room's record in table "room").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/camera.h"
#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kRoomTable = "room";

template <class IdForm>
struct Room {
  using Form = IdForm;
  IdForm id;
  std::string name;
  std::string room_type;
  std::string organization_id;
  std::string branch_id;
  std::vector<Camera<IdForm>> cameras;
  std::string created_at;
  std::optional<std::string> updated_at;
  bool operator==(const Room&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Room, kRecordName,
                                   (id, name, room_type, organization_id, branch_id, cameras, created_at,
                                    updated_at))
};

TOLVANE_RECORD_FORMS(Room)
template <class IdForm>
inline constexpr std::string_view kTableOf<Room<IdForm>> = kRoomTable;

// A stored room has no updated_at key while it is absent.
template <>
inline constexpr bool kLeavesOutAbsent<RoomModel> = true;

}  // namespace tolvane::desktop::models
