// The one way every save writes its table: the table's records replaced by one record per model,
// all in one transaction (LocalDatasource::replace_all).
//
// Every model is serialised before anything is sent, so a record that cannot be serialised
// leaves the table as it was; so does a failed delete, a failed create or a failed commit. The
// save reports the first failure. Used by the repositories' .cpp files only.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "desktop/datasource/local_datasource.h"

namespace tolvane::desktop::datasource {

template <class Model, class Entity, class Convert>
DataResult<void> replace_table(const LocalDatasource& ds, std::string_view table, std::vector<Entity> entities,
                               Convert convert) {
  std::vector<sql::Value> contents;
  contents.reserve(entities.size());
  for (auto& entity : entities) {
    Model model = convert(std::move(entity));
    auto value = into_value(model);
    if (!value) return data_fail(DataError::nimbra(client::DbClientError(std::move(value).error())));
    contents.push_back(std::move(*value));
  }
  return ds.replace_all(table, std::move(contents));
}

}  // namespace tolvane::desktop::datasource
