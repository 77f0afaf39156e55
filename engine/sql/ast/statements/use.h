// UseStatement: USE [NS ns] [DB db].
#pragma once

#include <optional>
#include <string>

namespace tolvane::sql {

struct UseStatement {
  std::optional<std::string> ns;
  std::optional<std::string> db;
  bool operator==(const UseStatement&) const = default;
};

}  // namespace tolvane::sql
