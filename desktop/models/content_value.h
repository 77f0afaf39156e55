// The stored records as the content of a client create: client::create(db, "room").content(room)
// finds these by argument-dependent lookup and serialises the record with its own codec.
#pragma once

#include "desktop/models/auth.h"
#include "desktop/models/counts.h"
#include "desktop/models/device.h"
#include "desktop/models/room.h"
#include "desktop/models/user.h"

namespace tolvane::desktop::models {

inline Result<sql::Value> into_value(const CountsModel& c) { return counts_model_to_value(c); }
inline Result<sql::Value> into_value(const UserModel& u) { return user_model_to_value(u); }
inline Result<sql::Value> into_value(const AuthModel& a) { return auth_model_to_value(a); }
inline Result<sql::Value> into_value(const DeviceModel& d) { return device_model_to_value(d); }
inline Result<sql::Value> into_value(const RoomModel& r) { return room_model_to_value(r); }

}  // namespace tolvane::desktop::models
