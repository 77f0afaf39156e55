// The argument of save_rooms that the rooms benches send: 500 rooms of 10 cameras each (about
// 2.8 MB of JSON), as the page sends it at sign-in.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace rooms_bench_data {

using Json = nlohmann::ordered_json;

// Builds one large JSON text in memory: rooms_argument makes the rooms, takes the cameras of each
// from camera, and wraps the array in an object under "data". Values come only from loop indexes
// and constants, so repeated calls give the same text.
constexpr std::size_t kRooms = 500;
constexpr std::size_t kCamerasPerRoom = 10;

// The index restarts in each room, so only id and room_id tell apart cameras of equal index in
// different rooms. Index 5 gives channel 6, dev_1 and is_ptz false.
inline Json camera(const std::string& room_id, std::size_t i) {
  return {{"id", room_id + "_cam_" + std::to_string(i)},
          {"name", "cam_" + std::to_string(i)},
          {"protocol", "rtsp"},
          {"login_password", Json::array({"operator", "secret_" + std::to_string(i)})},
          {"ip_address", "10.0." + std::to_string(i) + ".2"},
          {"port", 554},
          {"url", "/stream/main"},
          {"is_ptz", i % 3 == 0},
          {"channel", i + 1},
          {"organization_id", "org_one"},
          {"branch_id", "branch_one"},
          {"room_id", room_id},
          {"device_id", "dev_" + std::to_string(i % 4)},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", nullptr},
          {"rec_settings",
           {{"input_width", 640},
            {"input_height", 480},
            {"nms_threshold", 0.5},
            {"score_threshold", 0.25},
            {"confidence_threshold", 0.75},
            {"classes", Json::array({{{"class_type", "fire"}, {"threshold", 0.5}},
                                     {{"class_type", "smoke"}, {"threshold", 0.625}}})}}}};
}

// The argument text of save_rooms, as the page sends it.
inline std::string rooms_argument() {
  Json rooms = Json::array();
  for (std::size_t r = 0; r < kRooms; ++r) {
    // Must differ per room: lite_save_rooms uses it as the primary key, and a duplicate would roll
    // its transaction back.
    const std::string id = "room_" + std::to_string(r);
    Json cameras = Json::array();
    for (std::size_t c = 0; c < kCamerasPerRoom; ++c) cameras.push_back(camera(id, c));
    // Moving spares a copy of the ten cameras; the array is made anew on each pass.
    rooms.push_back({{"id", id},
                     {"name", "room_north_" + std::to_string(r)},
                     {"room_type", "hall"},
                     {"organization_id", "org_one"},
                     {"branch_id", "branch_one"},
                     {"cameras", std::move(cameras)},
                     {"created_at", "2024-01-01T00:00:00Z"},
                     {"updated_at", "2024-02-01T00:00:00Z"}});
  }
  // The inner braces form a key and value pair, so this is an object, which lite_save_rooms needs
  // for its lookup of "data".
  return Json{{"data", std::move(rooms)}}.dump();
}

}  // namespace rooms_bench_data
