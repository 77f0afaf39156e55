// Table: a table name; Tables: a list of them.
#pragma once

#include <string>
#include <vector>

namespace tolvane::sql {

struct Table {
  std::string value;
  bool operator==(const Table&) const = default;
};

struct Tables {
  std::vector<Table> tables;
  bool operator==(const Tables&) const = default;
};

}  // namespace tolvane::sql
