// The one place where parameter evaluation reads a stored DEFINE PARAM definition.
//
// Called with the shared transaction's lock held (the caller takes it for this fetch only and
// gives it back before evaluating anything). Absence is nullopt; any other failure (key encoding,
// store, decoding) is the error, which the caller passes on.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/err/result.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

using StoredParam = std::optional<std::shared_ptr<const sql::DefineParamStatement>>;

// The signature of the fetch, so that evaluation can be driven with another source in tests.
using StoredParamFetch = Result<StoredParam> (*)(kvs::Transaction& tx, std::string_view ns,
                                                 std::string_view db, std::string_view name);

// The definition of parameter `name` in namespace `ns` and database `db`, through the
// transaction's definition cache.
Result<StoredParam> fetch_stored_param(kvs::Transaction& tx, std::string_view ns,
                                       std::string_view db, std::string_view name);

}  // namespace tolvane::eval
