// The math built-ins that fold a list of numbers. The list argument must be an array of Number
// values only (a text is never read as a number); a refused element is named with the kind
// "array<number>". Numbers keep their kind where the operation allows it (a sum of Ints is an
// Int); means, medians, percentiles and deviations are Floats read from the numbers as doubles.
// Where the rule sorts, it sorts ascending by the number order with a stable sort.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/list_conversions.h"

namespace tolvane::fnc {
namespace {

using sql::Number;
using sql::Value;
using Numbers = std::vector<Number>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value flt(double d) { return Value(Number(d)); }
Value num(Number n) { return Value(std::move(n)); }

Result<Numbers> list_only(std::string_view name, Args& args) {
  TRY(expect_args(name, args, 1));
  return numbers_arg(name, 1, std::move(args.front()));
}

Result<Numbers> sorted_list(std::string_view name, Args& args) {
  Numbers list = TRY(list_only(name, args));
  sql::stable_sort_cmp(list, [](const Number& a, const Number& b) { return sql::number_cmp(a, b); });
  return list;
}

// The position of the largest number; among equal ones the last wins.
std::size_t max_at(const Numbers& list) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!(sql::number_cmp(list[best], list[i]) > 0)) best = i;
  }
  return best;
}

// The position of the smallest number; among equal ones the first wins.
std::size_t min_at(const Numbers& list) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (sql::number_cmp(list[best], list[i]) > 0) best = i;
  }
  return best;
}

// Sample variance: NaN for no numbers, 0 for one, else the squared differences from the mean
// summed and divided by the count less one.
double sample_variance(const Numbers& list) {
  const std::size_t n = list.size();
  if (n == 0) return kNaN;
  if (n == 1) return 0.0;
  double sum = 0.0;
  for (const Number& x : list) sum += sql::number_as_float(x);
  const double mean = sum / static_cast<double>(n);
  double squares = 0.0;
  for (const Number& x : list) {
    const double d = sql::number_as_float(x) - mean;
    squares += d * d;
  }
  return squares / static_cast<double>(n - 1);
}

// math::top and math::bottom: a binary heap in a growable array whose root is the element that
// leaves first (the smallest kept for top, the largest for bottom); it never holds more than
// `count` elements once the walk is past them. The answer is the heap in storage order.
template <class Above>
Numbers heap_keep(Numbers list, std::int64_t count, Above above) {
  Numbers h;
  auto sift_up = [&](std::size_t p, Number x) {
    while (p > 0) {
      const std::size_t parent = (p - 1) / 2;
      if (!above(x, h[parent])) break;
      h[p] = std::move(h[parent]);
      p = parent;
    }
    h[p] = std::move(x);
  };
  auto push = [&](Number x) {
    h.emplace_back();
    sift_up(h.size() - 1, std::move(x));
  };
  auto pop = [&] {
    Number last = std::move(h.back());
    h.pop_back();
    const std::size_t m = h.size();
    if (m == 0) return;
    std::size_t p = 0;
    std::size_t c = 1;
    while (m >= 2 && c <= m - 2) {
      if (above(h[c], h[c + 1]) == false) ++c;  // ties choose the right child
      h[p] = std::move(h[c]);
      p = c;
      c = 2 * p + 1;
    }
    if (c == m - 1) {
      h[p] = std::move(h[c]);
      p = c;
    }
    sift_up(p, std::move(last));
  };
  const auto keep = static_cast<std::uint64_t>(count);
  for (std::size_t i = 0; i < list.size(); ++i) {
    push(std::move(list[i]));
    if (i >= keep) pop();
  }
  return h;
}

template <class Above>
Result<Value> top_or_bottom(std::string_view name, Args& args, Above above) {
  TRY(expect_args(name, args, 2));
  Numbers list = TRY(numbers_arg(name, 1, std::move(args[0])));
  const std::int64_t count = TRY(integer_arg(name, 2, std::move(args[1])));
  if (count < 1) return fail(invalid_arguments(name, "The second argument must be an integer greater than 0."));
  sql::Array out;
  for (Number& n : heap_keep(std::move(list), count, above)) out.values.push_back(num(std::move(n)));
  return Value(std::move(out));
}

// A list and a percentage p (any Number; a text is refused).
Result<std::pair<Numbers, Number>> list_and_p(std::string_view name, Args& args) {
  TRY(expect_args(name, args, 2));
  Numbers list = TRY(numbers_arg(name, 1, std::move(args[0])));
  Number p = TRY(number_arg(name, 2, std::move(args[1])));
  sql::stable_sort_cmp(list, [](const Number& a, const Number& b) { return sql::number_cmp(a, b); });
  return std::pair{std::move(list), std::move(p)};
}

const Number kP25(std::int64_t{25});
const Number kP75(std::int64_t{75});

}  // namespace

// math::sum(list): the numbers added in order from the Int 0 with the + of numbers, so Ints stay
// an Int, a Float makes a Float and a Decimal a Decimal; [] is 0. An Int sum past the 64-bit
// range fails as the + operator does (TryAdd) rather than wrapping around.
Result<Value> math_sum(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  Number acc(std::int64_t{0});
  for (const Number& x : list) acc = TRY(sql::number_try_add(acc, x));
  return num(std::move(acc));
}

// math::product(list): the numbers multiplied from the Int 1; an Int product out of range fails as
// the * operator does (TryMul) rather than wrapping around.
Result<Value> math_product(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  Number acc(std::int64_t{1});
  for (const Number& x : list) acc = TRY(sql::number_try_mul(acc, x));
  return num(std::move(acc));
}

// math::mean(list): the doubles' sum divided by the count, a Float; [] is NaN.
Result<Value> math_mean(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  double sum = 0.0;
  for (const Number& x : list) sum += sql::number_as_float(x);
  return flt(sum / static_cast<double>(list.size()));
}

// math::max(list): the largest number in its own kind (the last of equal ones); [] is NONE.
Result<Value> math_max(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  if (list.empty()) return Value();
  return num(std::move(list[max_at(list)]));
}

// math::min(list): the smallest number in its own kind (the first of equal ones); [] is NONE.
Result<Value> math_min(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  if (list.empty()) return Value();
  return num(std::move(list[min_at(list)]));
}

// math::spread(list): the largest minus the smallest, in the kind the - of numbers gives; [] is
// the Float NaN. An Int difference past the 64-bit range fails (TrySub).
Result<Value> math_spread(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  if (list.empty()) return flt(kNaN);
  return num(TRY(sql::number_try_sub(list[max_at(list)], list[min_at(list)])));
}

// math::median(list): the middle number, or the mean of the two middle ones, a Float; [] is NONE.
Result<Value> math_median(std::string_view name, Args args) {
  Numbers list = TRY(sorted_list(name, args));
  if (list.empty()) return Value();
  return flt(sql::median(list));
}

// math::percentile(list, p): the percentile interpolated between neighbours of the sorted list,
// a Float; NaN for [] and for p outside 0 to 100.
Result<Value> math_percentile(std::string_view name, Args args) {
  auto [list, p] = TRY(list_and_p(name, args));
  return flt(sql::percentile(list, p));
}

// math::nearestrank(list, p): the element of the sorted list at rank p% of the count (truncated,
// at most the last), in its own kind; the Float NaN for [] and for p outside 0 to 100.
Result<Value> math_nearestrank(std::string_view name, Args args) {
  auto [list, p] = TRY(list_and_p(name, args));
  const double pf = sql::number_as_float(p);
  if (list.empty() || !(pf >= 0.0 && pf <= 100.0)) return flt(kNaN);
  const double r = (pf * 0.01) * static_cast<double>(list.size());
  // 0 <= r <= n: the conversion is in range.
  const auto i = static_cast<std::size_t>(std::trunc(r));
  return num(std::move(list[std::min(i, list.size() - 1)]));
}

// math::interquartile(list): P75 - P25, a Float; [] is NaN.
Result<Value> math_interquartile(std::string_view name, Args args) {
  Numbers list = TRY(sorted_list(name, args));
  return flt(sql::percentile(list, kP75) - sql::percentile(list, kP25));
}

// math::midhinge(list): (P75 + P25) / 2, a Float; [] is NaN.
Result<Value> math_midhinge(std::string_view name, Args args) {
  Numbers list = TRY(sorted_list(name, args));
  return flt((sql::percentile(list, kP75) + sql::percentile(list, kP25)) * 0.5);
}

// math::trimean(list): ((P75 + P25) / 2 + median) / 2, a Float; [] is NaN.
Result<Value> math_trimean(std::string_view name, Args args) {
  Numbers list = TRY(sorted_list(name, args));
  return flt(sql::trimean(list));
}

// math::mode(list): the most frequent number (1 and 1.0 count as one, the first seen is kept);
// ties go to the largest; [] is the Float NaN.
Result<Value> math_mode(std::string_view name, Args args) {
  Numbers list = TRY(list_only(name, args));
  if (list.empty()) return flt(kNaN);
  const sql::NumberCounts counts = sql::number_counts(list);
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it->second >= best->second) best = it;
  }
  return num(best->first);
}

// math::variance(list): the sample variance (divided by the count less one), a Float; NaN for
// [], 0 for one number.
Result<Value> math_variance(std::string_view name, Args args) {
  return flt(sample_variance(TRY(list_only(name, args))));
}

// math::stddev(list): the square root of the sample variance, a Float.
Result<Value> math_stddev(std::string_view name, Args args) {
  return flt(std::sqrt(sample_variance(TRY(list_only(name, args)))));
}

// math::top(list, count): the `count` largest numbers, in heap order (not sorted); count must be
// 1 or more ("The second argument must be an integer greater than 0.").
Result<Value> math_top(std::string_view name, Args args) {
  return top_or_bottom(name, args, [](const Number& a, const Number& b) { return sql::number_cmp(a, b) < 0; });
}

// math::bottom(list, count): the `count` smallest numbers, in heap order.
Result<Value> math_bottom(std::string_view name, Args args) {
  return top_or_bottom(name, args, [](const Number& a, const Number& b) { return sql::number_cmp(a, b) > 0; });
}

}  // namespace tolvane::fnc
