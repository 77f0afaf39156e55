// The stored kinds (each family names its table, models::kTableOf) and the three ways the
// commands reach them: the whole table, one record by id, or the table replaced.
//
//   DataResult<std::vector<RoomModel>> rooms = read_table<RoomModel>(cell);
//   DataResult<CameraModel> cam = read_record<CameraModel>(cell, "cam_a");
//   DataResult<void> saved = save_table<RoomModel>(cell, std::move(rooms));
//   DataResult<void> saved = save_table(cell, std::move(rooms_from_page));   // RoomEntity
//
// Each opens the shared datasource on first use and answers its failure as its own. A save
// serialises every record before anything is sent, so a record that cannot be serialised leaves
// the table as it was; so does a failed delete, create or commit (one transaction,
// LocalDatasource::replace_all). Threads: any.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/auth.h"
#include "desktop/models/camera.h"
#include "desktop/models/content_value.h"
#include "desktop/models/counts.h"
#include "desktop/models/device.h"
#include "desktop/models/id_form.h"
#include "desktop/models/room.h"
#include "desktop/models/user.h"

namespace tolvane::desktop::datasource {

// The stored form of a family that has a table of its own.
template <class Model>
concept StoredKind = models::StoredRecord<Model> && !models::kTableOf<Model>.empty();

// Every record of the kind's table, in the engine's order.
template <StoredKind Model>
DataResult<std::vector<Model>> read_table(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return (*ds)->select_all<Model>(models::kTableOf<Model>);
}

// The same, kept as the engine's value (a list) for a reply written straight from it; records_of
// reads such a value as read_table does.
template <StoredKind Model>
DataResult<sql::Value> read_table_value(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return (*ds)->select_all_value(models::kTableOf<Model>);
}
// The same as the records' stored bytes, handed to `reader` page by page while the engine reads
// and then in the answer, when the engine answers with them, else as their values (see
// LocalDatasource::select_all_stored, and pages_to for the reader); nullopt on a failure, for
// read_table_value to word. A store that cannot be opened is the read's failure, so that it is
// not tried twice.
template <StoredKind Model, class Reader>
DataResult<std::optional<sql::Value>> read_table_stored(DatasourceCell& cell, Reader& reader) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return (*ds)->select_all_stored(models::kTableOf<Model>, LocalDatasource::pages_to(reader));
}
template <StoredKind Model>
DataResult<std::vector<Model>> records_of(sql::Value list) {
  return LocalDatasource::records_of<Model>(std::move(list));
}

// The record whose id part is `id` (a text id, verbatim); DBOperationError when there is none.
template <StoredKind Model>
DataResult<Model> read_record(DatasourceCell& cell, std::string_view id) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return (*ds)->select_one<Model>(models::kTableOf<Model>, id);
}

namespace detail {

// `table` replaced by the engine values `make` turns `records` into, whole or not at all.
template <class Record, class Make>
DataResult<void> replace_table(DatasourceCell& cell, std::string_view table, std::vector<Record> records, Make make) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  std::vector<sql::Value> contents;
  contents.reserve(records.size());
  for (Record& record : records) {
    auto value = make(std::move(record));
    if (!value) return data_fail(DataError::nimbra(client::DbClientError(std::move(value).error())));
    contents.push_back(std::move(*value));
  }
  return (*ds)->replace_all(table, std::move(contents));
}

}  // namespace detail

// The kind's table replaced by `records` (their texts moved into the engine's values), whole or
// not at all.
template <StoredKind Model>
DataResult<void> save_table(DatasourceCell& cell, std::vector<Model> records) {
  return detail::replace_table(cell, models::kTableOf<Model>, std::move(records),
                               [](Model&& record) { return models::to_value(std::move(record)); });
}

// The same from records of the page's form, each saved as its stored form
// (to_id_form<StoredId>), made straight from the page's record.
template <class Entity>
  requires std::same_as<typename Entity::Form, models::TextId> && StoredKind<models::InForm<models::StoredId, Entity>>
DataResult<void> save_table(DatasourceCell& cell, std::vector<Entity> records) {
  using Model = models::InForm<models::StoredId, Entity>;
  return detail::replace_table(cell, models::kTableOf<Model>, std::move(records),
                               [](Entity&& record) { return models::to_stored_value(std::move(record)); });
}

}  // namespace tolvane::desktop::datasource
