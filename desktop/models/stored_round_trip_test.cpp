// Every stored record through the path a save and a read take: the engine value of the content,
// then the client's conversion of that value back into the stored shape.
#include <gtest/gtest.h>

#include "client/decode/from_value.h"
#include "desktop/models/counts.h"
#include "desktop/models/device.h"
#include "desktop/models/id_form.h"
#include "desktop/models/room.h"
#include "desktop/models/test_support.h"
#include "desktop/models/user.h"

namespace tolvane::desktop::models {
namespace desktop_models_stored_round_trip_test {

// Takes a content value back to its model. The value is wrapped as the single row of an array
// because the client decodes a list of rows; a failed decode is reported and gives a default M, so
// the caller's comparison still runs.
template <class M>
M through_store(const Result<sql::Value>& content) {
  EXPECT_TRUE(content);
  sql::Array rows;
  rows.values.push_back(*content);
  auto back = client::from_value<std::vector<M>>(sql::Value(std::move(rows)));
  EXPECT_TRUE(back);
  return back ? back->at(0) : M{};
}

// The camera's room_id repeats the room's id, which the test relies on after the conversion to
// text ids. 0.45f and 0.3f have no exact binary form, unlike 0.5f and 0.25f.
RoomModel sample_room(std::string id) {
  CameraModel cam;
  cam.id = thing_from_text_id(kCameraTable, "c-1");
  cam.name = "Hall";
  cam.port = 554;
  cam.channel = 255;
  cam.is_ptz = true;
  cam.room_id = id;
  cam.rec_settings = RecSettingsModel{640, 480, 0.45f, 0.5f, 0.25f, {ClassModel{"Fire", 0.3f}}};
  RoomModel room;
  room.id = thing_from_text_id(kRoomTable, id);
  room.name = "Lobby";
  room.cameras = {cam};
  room.created_at = "2024-01-01";
  return room;
}

// Each id goes through twice: first with the update times and the login password left unset, then
// with them filled in, so both states of those members are compared.
TEST(StoredRecords, RoomWithCamerasComesBackWhole) {
  for (const std::string& id : testing::round_trip_ids()) {
    RoomModel room = sample_room(id);
    EXPECT_EQ(through_store<RoomModel>(to_value(room)), room) << id;
    room.updated_at = "2024-02-01";
    room.cameras[0].login_password = std::vector<std::string>{"admin"};
    room.cameras[0].updated_at = "t";
    const RoomModel back = through_store<RoomModel>(to_value(room));
    EXPECT_EQ(back, room) << id;
    const RoomEntity e = to_id_form<TextId>(back);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(e.cameras.at(0).room_id, e.id);
  }
}

// Empty strings, std::nullopt and a zero stand beside ordinary values. 65535 and 4294967295 are
// the largest unsigned 16-bit and 32-bit numbers, so a narrower type on the way would change them.
TEST(StoredRecords, DeviceUserCountsComeBackWhole) {
  DeviceModel d{thing_from_text_id(kDeviceTable, "42"), "tok", "10.0.0.9", 65535, 0, "edge", "fire", "o", "b",
                std::nullopt, "u"};
  EXPECT_EQ(through_store<DeviceModel>(to_value(d)), d);
  UserModel u{thing_from_text_id(kUserTable, "3f0c-77a1"), std::nullopt, "o", "op", "1", "", "", "e", std::nullopt};
  EXPECT_EQ(through_store<UserModel>(to_value(u)), u);
  CountsModel c{300, 4000, 70000, 4294967295u};
  EXPECT_EQ(through_store<CountsModel>(to_value(c)), c);
}

}  // namespace desktop_models_stored_round_trip_test
}  // namespace tolvane::desktop::models
