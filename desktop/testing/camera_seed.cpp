// camera-seed: stores the cameras given on standard input (one JSON list of camera records, as the
// cloud sends them) as the whole "camera" table of "./tolvanedb.db" under the working directory,
// through the app's own data layer. No command writes that table, so the driver's tests of
// get_cameras and get_camera_by_id put their cameras there with this first.
// Exit status 0 once stored; 1 with one line on standard error when the input or the save fails.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "client/router_closing.h"
#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/camera.h"
#include "desktop/models/id_form.h"

namespace {

int seed_cameras() {
  namespace models = tolvane::desktop::models;
  namespace datasource = tolvane::desktop::datasource;
  const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  auto json = tolvane::sql::Json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    std::cerr << "camera-seed: the input is not JSON\n";
    return 1;
  }
  auto cameras = models::from_json<std::vector<models::CameraEntity>>(std::move(json));
  if (!cameras) {
    std::cerr << "camera-seed: " << cameras.error().message << "\n";
    return 1;
  }
  // Every record is made into its stored value before anything is sent: a bad one stores nothing.
  std::vector<tolvane::sql::Value> contents;
  for (const auto& camera : models::to_id_form<models::StoredId>(std::move(*cameras))) {
    auto value = models::to_value(camera);
    if (!value) {
      std::cerr << "camera-seed: " << value.error().to_string() << "\n";
      return 1;
    }
    contents.push_back(std::move(*value));
  }
  datasource::DatasourceCell cell;
  auto ds = cell.get();
  if (!ds) {
    std::cerr << "camera-seed: " << ds.error().debug() << "\n";
    return 1;
  }
  auto saved = (*ds)->replace_all(models::kCameraTable, std::move(contents));
  if (!saved) {
    std::cerr << "camera-seed: " << saved.error().debug() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  const int status = seed_cameras();
  // The cell is gone by now; its store must be closed before the storage library is torn down.
  tolvane::client::wait_routers_closed();
  return status;
}
