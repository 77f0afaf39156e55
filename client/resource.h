// The target of a record method, and how it becomes the first request parameter.
//
//   ResourceOutcome r = resource_from_table("camera");            // MethodResource::Table
//   ResourceOutcome p = resource_from_pair("camera", "1");         // the record camera:⟨1⟩
//   DbResult<sql::Value> first = resource_param(std::move(r), std::nullopt);
//
// A table-name text with a ":" is refused (TableColonId): the caller most likely meant a record,
// and the error proposes the (table, id) pair. The refusal is kept in the outcome and reported
// when the request runs, before anything is sent. Pure; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/error.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

struct MethodResource {
  struct Table {
    std::string name;
  };
  using RecordId = sql::Thing;
  using Object = sql::Object;
  using Array = sql::Array;
  using Edges = sql::Edges;
  std::variant<Table, RecordId, Object, Array, Edges> form;
};

using ResourceOutcome = std::expected<MethodResource, ClientError>;

struct KeyRange {
  sql::Bound beg = sql::Bound::Unbounded{};
  sql::Bound end = sql::Bound::Unbounded{};
};

// Success when the text holds no ":"; TableColonId split at the first ":" otherwise.
std::expected<void, ClientError> parse_resource_string(std::string_view text);

// A table name (colon rule applied).
ResourceOutcome resource_from_table(std::string_view table);
// One record: the id is a text id, taken as it is (no colon rule, never read as a number).
ResourceOutcome resource_from_pair(std::string_view table, std::string_view id);

// Table -> Table, RecordId -> Thing, Object, Array, Edges -> the value of that kind.
sql::Value resource_to_value(MethodResource resource);
// The range over a table; the RangeOn... error of every other form.
std::expected<sql::Range, ClientError> resource_with_range(MethodResource resource, KeyRange range);
// The first request parameter; Api(error) ends the request before anything is sent.
DbResult<sql::Value> resource_param(ResourceOutcome resource, std::optional<KeyRange> range);

}  // namespace tolvane::client
