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

// Ids with NUL are refused, also inside a room's camera list.
template <class IdForm>
struct Camera {
  using Form = IdForm;
  IdForm id;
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
  RecSettings<IdForm> rec_settings;
  bool operator==(const Camera&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Camera, kRecordName,
                                   (id, name, protocol, login_password, ip_address, port, url, is_ptz, channel,
                                    organization_id, branch_id, room_id, device_id, created_at, updated_at,
                                    rec_settings))
};

TOLVANE_RECORD_FORMS(Camera)
template <class IdForm>
inline constexpr std::string_view kTableOf<Camera<IdForm>> = kCameraTable;

}  // namespace tolvane::desktop::models
