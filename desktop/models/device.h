// An edge device: where the UI reaches it and the token it sends there. Table "device".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kDeviceTable = "device";

template <class IdForm>
struct Device {
  using Form = IdForm;
  // Plain text in DeviceEntity, a table-and-id sql::Thing in DeviceModel; to_id_form converts
  // between the two.
  IdForm id;
  std::string token;
  std::string ip;
  // Decoding accepts 0 to 65535 and refuses 65536 rather than wrapping it.
  std::uint16_t port = 0;
  std::uint16_t streaming_port = 0;
  std::string device_type;
  std::string device_target;
  std::string organization_id;
  std::string branch_id;
  // A null and a missing key both decode to nullopt, which replies write as null and stored values
  // as None.
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  bool operator==(const Device&) const = default;
  // This order is also the positional array form and the reply key order, so moving a name changes
  // both.
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Device, kRecordName,
                                   (id, token, ip, port, streaming_port, device_type, device_target,
                                    organization_id, branch_id, created_at, updated_at))
};

TOLVANE_RECORD_FORMS(Device)
template <class IdForm>
inline constexpr std::string_view kTableOf<Device<IdForm>> = kDeviceTable;

}  // namespace tolvane::desktop::models
