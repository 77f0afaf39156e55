// The stored records through the client's record methods, against a stand-in router that keeps
// created records in memory the way the engine answers them.
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "client/methods.h"
#include "desktop/models/content_value.h"
#include "testing/fake_router.h"

namespace tolvane::desktop::models {
namespace desktop_models_client_methods_test {

using client::DbResponse;
using client::RequestMethod;
using client::RouteReply;
using client::RouterRequest;

TEST(ClientMethods, CreateThenSelectRoomsAndCameras) {
  struct Store {
    std::mutex mu;
    std::map<std::string, std::vector<sql::Value>> tables;
  };
  auto store = std::make_shared<Store>();
  tolvane::testing::FakeRouter fake;
  fake.answer = [store](const RouterRequest& r) -> RouteReply {
    std::lock_guard g(store->mu);
    const auto& what = r.params.values.at(0);
    if (r.method == RequestMethod::Create) {
      const auto& table = std::get<sql::Table>(what.variant()).value;
      store->tables[table].push_back(r.params.values.at(1));
      return DbResponse(r.params.values.at(1));
    }
    if (const auto* t = std::get_if<sql::Table>(&what.variant())) {
      return DbResponse(sql::Value(sql::Array{store->tables[t->value]}));
    }
    const auto& id = std::get<sql::Thing>(what.variant());
    for (const auto& room : store->tables["room"]) {
      for (const auto& cam : std::get<sql::Array>(std::get<sql::Object>(room.variant()).entries.at("cameras").variant()).values) {
        if (std::get<sql::Object>(cam.variant()).entries.at("id") == sql::Value(id)) return DbResponse(cam);
      }
    }
    return DbResponse(sql::Value());
  };
  auto db = *client::connect_local_engine(client::storage_endpoint_from_path("./tolvanedb.db"), 0, fake.spawn());

  CameraModel cam;
  cam.id = thing_from_text_id(kCameraTable, "c-1");
  cam.name = "Hall";
  cam.port = 554;
  cam.room_id = "r1";
  RoomModel room;
  room.id = thing_from_text_id(kRoomTable, "r1");
  room.name = "Lobby";
  room.cameras = {cam};
  room.created_at = "2024-01-01";

  EXPECT_EQ(client::create(db, "room").content(room).get(), client::DbResult<std::vector<RoomModel>>({room}));
  EXPECT_EQ(client::select<RoomModel>(db, "room").get(), client::DbResult<std::vector<RoomModel>>({room}));
  EXPECT_EQ(client::select<CameraModel>(db, "camera", "c-1").get(), client::DbResult<std::optional<CameraModel>>(cam));
  EXPECT_EQ(client::select<CameraModel>(db, "camera", "c-9").get(),
            client::DbResult<std::optional<CameraModel>>(std::nullopt));

  AuthModel auth{"op", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA"};
  EXPECT_EQ(client::create(db, "auth").content(auth).get(), client::DbResult<std::vector<AuthModel>>({auth}));
  EXPECT_EQ(client::select<AuthModel>(db, "auth").get(), client::DbResult<std::vector<AuthModel>>({auth}));
}

}  // namespace desktop_models_client_methods_test
}  // namespace tolvane::desktop::models
