/*
 * Turns what a caller names as a method's target into the first request parameter. A refusal found
 * while building the target travels inside the ResourceOutcome, and resource_param hands it on
 * before it looks at the range. Otherwise the target becomes a plain value, or a range when key
 * bounds were given. The functions keep no state and move their arguments through.
 */
#include "client/resource.h"

#include <utility>

namespace tolvane::client {

std::expected<void, ClientError> parse_resource_string(std::string_view text) {
  std::size_t colon = text.find(':');  // ":" is one byte that no other UTF-8 character contains
  if (colon == std::string_view::npos) return {};
  // A colon at the very end is fine: substr at the text's length gives an empty string, so
  // "camera:" splits into "camera" and "".
  return std::unexpected(ClientError(
      cerr::TableColonId{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))}));
}

ResourceOutcome resource_from_table(std::string_view table) {
  if (auto ok = parse_resource_string(table); !ok) return std::unexpected(std::move(ok).error());
  return MethodResource{MethodResource::Table{std::string(table)}};
}

ResourceOutcome resource_from_pair(std::string_view table, std::string_view id) {
  return MethodResource{sql::Thing{std::string(table), sql::Id(std::string(id))}};
}

sql::Value resource_to_value(MethodResource resource) {
  return std::visit(
      [](auto&& form) -> sql::Value {
        using F = std::remove_cvref_t<decltype(form)>;
        if constexpr (std::is_same_v<F, MethodResource::Table>) {
          return sql::Value(sql::Table{std::move(form.name)});
        } else {
          return sql::Value(std::move(form));
        }
      },
      std::move(resource.form));
}

std::expected<sql::Range, ClientError> resource_with_range(MethodResource resource, KeyRange range) {
  return std::visit(
      [&](auto&& form) -> std::expected<sql::Range, ClientError> {
        using F = std::remove_cvref_t<decltype(form)>;
        if constexpr (std::is_same_v<F, MethodResource::Table>) {
          return sql::Range{std::move(form.name), std::move(range.beg), std::move(range.end)};
        } else if constexpr (std::is_same_v<F, sql::Thing>) {
          return std::unexpected(ClientError(cerr::RangeOnRecordId(std::move(form))));
        } else if constexpr (std::is_same_v<F, sql::Object>) {
          return std::unexpected(ClientError(cerr::RangeOnObject(sql::Value(std::move(form)))));
        } else if constexpr (std::is_same_v<F, sql::Array>) {
          return std::unexpected(ClientError(cerr::RangeOnArray(sql::Value(std::move(form)))));
        } else {
          // Whatever form is left counts as edges, so a form added to the variant would land here
          // and be reported as edges.
          return std::unexpected(ClientError(cerr::RangeOnEdges(sql::Value(std::move(form)))));
        }
      },
      std::move(resource.form));
}

DbResult<sql::Value> resource_param(ResourceOutcome resource, std::optional<KeyRange> range) {
  if (!resource) return fail(std::move(resource).error());
  // Only an absent range takes this path. A KeyRange with both ends unbounded still counts as a
  // range: a table then gives a sql::Range, and a record gives an error.
  if (!range) return resource_to_value(std::move(*resource));
  auto ranged = resource_with_range(std::move(*resource), std::move(*range));
  if (!ranged) return fail(std::move(ranged).error());
  return sql::Value(std::move(*ranged));
}

}  // namespace tolvane::client
