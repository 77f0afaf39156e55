// The rooms (with their cameras inside) in table "room".
#pragma once

#include <memory>
#include <vector>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/room.h"

namespace tolvane::desktop::datasource {

class RoomRepositoryImpl {
 public:
  // Opens the shared datasource on first use.
  static DataResult<RoomRepositoryImpl> open(DatasourceCell& cell);

  DataResult<std::vector<models::RoomEntity>> get_rooms() const;
  DataResult<void> save_rooms(std::vector<models::RoomEntity> rooms) const;

 private:
  explicit RoomRepositoryImpl(std::shared_ptr<const LocalDatasource> ds) : ds_(std::move(ds)) {}
  std::shared_ptr<const LocalDatasource> ds_;
};

}  // namespace tolvane::desktop::datasource
