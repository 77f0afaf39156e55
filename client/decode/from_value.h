// Caller types from engine results: read straight from the value by the type's field table where
// the value has the plain shape the type reads (read_value.h); otherwise the result Value becomes
// JSON in the plain form (readable = false, so record ids arrive as {"tb": ..., "id": {"String":
// ...}}) and the caller's type is decoded from that JSON by its field table
// (engine/sql/json/decode.h). Both roads give the same record; only the second words failures.
//
//   struct CameraModel { sql::Thing id; std::string name; ... };
//   TOLVANE_DESCRIBE_RECORD(CameraModel, (id, name, ...))
//   DbResult<std::vector<CameraModel>> cameras = client::from_value<std::vector<CameraModel>>(v);
//
// A failure is Api(FromValue) holding the value that did not convert and the decoder's message.
// Include this only where a caller type is decoded: it brings in the JSON library.
#pragma once

#include <utility>

#include "client/decode/read_value.h"
#include "client/error.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

template <class T>
DbResult<T> from_value(sql::Value value) {
  if (auto direct = read_value<T>(value)) return std::move(*direct);
  auto json = sql::value_into_json(value, false);
  if (!json) return fail(cerr::FromValue(std::move(value), json.error().to_string()));
  auto decoded = sql::from_json<T>(std::move(*json));
  if (!decoded) return fail(cerr::FromValue(std::move(value), std::move(decoded.error().message)));
  return std::move(*decoded);
}

}  // namespace tolvane::client
