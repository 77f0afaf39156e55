// Order: one item of an ORDER BY clause; Orders: the clause's list. `direction` is true for
// ascending order.
#pragma once

#include <vector>

#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Order {
  Idiom order;
  bool random = false;
  bool collate = false;
  bool numeric = false;
  bool direction = false;
  bool operator==(const Order&) const = default;
};

struct Orders {
  std::vector<Order> orders;
  bool operator==(const Orders&) const = default;
};

}  // namespace tolvane::sql
