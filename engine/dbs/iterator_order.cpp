// The ORDER stage of Iterator::output.
#include <compare>
#include <cstdint>
#include <random>

#include "engine/dbs/iterator.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/compare_path.h"
#include "engine/util/random.h"

namespace tolvane::dbs {
namespace {

// A uniform number in [0, 1) with 53 random bits from this thread's generator, seeded once
// from the system's random source.
double random_unit() {
  thread_local std::mt19937_64 generator(util::random_u64());
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

// Whether `a` goes before `b`: the first item that tells them apart decides. RAND() items draw
// fresh numbers on every call, so the answers need not agree; the sort stays sound regardless.
bool goes_before(const sql::Orders& orders, const sql::Value& a, const sql::Value& b) {
  for (const sql::Order& o : orders.orders) {
    if (o.random) {
      const double x = random_unit();
      const double y = random_unit();
      if (x < y) return true;
      if (x > y) return false;
      continue;
    }
    const std::partial_ordering r = o.direction
                                        ? sql::value_compare_at_path(a, b, o.order.parts, o.collate, o.numeric)
                                        : sql::value_compare_at_path(b, a, o.order.parts, o.collate, o.numeric);
    if (r == std::partial_ordering::less) return true;
    if (r == std::partial_ordering::greater) return false;
  }
  return false;
}

}  // namespace

void Iterator::output_order(const sql::Orders& orders) {
  if (results.size() < 2) return;
  sql::stable_sort_by(results, [&orders](const sql::Value& a, const sql::Value& b) { return goes_before(orders, a, b); });
}

}  // namespace tolvane::dbs
