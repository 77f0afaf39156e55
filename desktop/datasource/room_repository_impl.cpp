/*
 * Gives callers the rooms as RoomEntity and stores them as RoomModel, converting after a read and
 * before a save, over the shared datasource that open takes from the cell.
 */
#include "desktop/datasource/room_repository_impl.h"

#include "desktop/datasource/replace_table.h"

namespace tolvane::desktop::datasource {

using models::RoomEntity;
using models::RoomModel;

DataResult<RoomRepositoryImpl> RoomRepositoryImpl::open(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return RoomRepositoryImpl(std::move(*ds));
}

DataResult<std::vector<RoomEntity>> RoomRepositoryImpl::get_rooms() const {
  auto rooms = ds_->select_all<RoomModel>(models::kRoomTable);
  if (!rooms) return data_fail(std::move(rooms).error());
  return models::room_models_to_entities(std::move(*rooms));
}

// Rooms missing from the list are deleted, so pass the full set even to change one.
DataResult<void> RoomRepositoryImpl::save_rooms(std::vector<RoomEntity> rooms) const {
  return replace_table<RoomModel>(*ds_, models::kRoomTable, std::move(rooms),
                                  [](RoomEntity r) { return models::room_entity_to_model(std::move(r)); });
}

}  // namespace tolvane::desktop::datasource
