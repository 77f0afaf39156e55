// The one way every save writes its table: delete every record, then create one record per model,
// each create awaited before the next is sent (no transaction spans them).
//
// A failed delete stops the save before anything is created, so new records are never written
// over old ones; a failed create leaves that record out, the others are still written, and the
// save reports the first failure. Used by the repositories' .cpp files only.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/datasource/local_datasource.h"

namespace tolvane::desktop::datasource {

template <class Model, class Entity, class Convert>
DataResult<void> replace_table(const LocalDatasource& ds, std::string_view table, std::vector<Entity> entities,
                               Convert convert) {
  auto removed = ds.remove<Model>(table);
  if (!removed) return data_fail(std::move(removed).error());
  std::optional<DataError> first_failure;
  for (auto& entity : entities) {
    // Converted only when its turn comes; the model moves into its request.
    auto created = ds.create<Model>(table, convert(std::move(entity)));
    if (!created && !first_failure) first_failure = std::move(created).error();
  }
  if (first_failure) return data_fail(std::move(*first_failure));
  return {};
}

}  // namespace tolvane::desktop::datasource
