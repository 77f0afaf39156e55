// The ORDER stage of Iterator::output.
//
// RAND() items draw one number per value before the sort, so every comparison of two values
// answers the same way and the sort sees a consistent order; values with equal draws fall through
// to the next item.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dbs/held_rows.h"
#include "engine/dbs/iterator.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/compare_path.h"

namespace tolvane::dbs {
namespace {

// One value with its draws, one per RAND() item in clause order.
struct OrderRow {
  std::vector<double> draws;
  sql::Value value;
};

// Whether `a` goes before `b`: the first item that tells them apart decides.
bool order_row_before(const sql::Orders& orders, const OrderRow& a, const OrderRow& b) {
  std::size_t draw = 0;
  for (const sql::Order& o : orders.orders) {
    if (o.random) {
      const double x = a.draws[draw];
      const double y = b.draws[draw];
      ++draw;
      if (x < y) return true;
      if (x > y) return false;
      continue;
    }
    const std::partial_ordering r =
        o.direction ? sql::value_compare_at_path(a.value, b.value, o.order.parts, o.collate, o.numeric)
                    : sql::value_compare_at_path(b.value, a.value, o.order.parts, o.collate, o.numeric);
    if (r == std::partial_ordering::less) return true;
    if (r == std::partial_ordering::greater) return false;
  }
  return false;
}

}  // namespace

void Iterator::output_order(const sql::Orders& orders) {
  if (results.size() < 2) return;
  const auto randoms = static_cast<std::size_t>(
      std::ranges::count_if(orders.orders, [](const sql::Order& o) { return o.random; }));
  std::vector<OrderRow> rows;
  rows.reserve(results.size());
  for (sql::Value& v : results) {
    OrderRow row;
    row.draws.reserve(randoms);
    for (std::size_t i = 0; i < randoms; ++i) row.draws.push_back(order_random_unit());
    row.value = std::move(v);
    rows.push_back(std::move(row));
  }
  results.clear();
  sql::stable_sort_by(rows, [&orders](const OrderRow& a, const OrderRow& b) { return order_row_before(orders, a, b); });
  for (OrderRow& row : rows) results.push_back(std::move(row.value));
}

}  // namespace tolvane::dbs
