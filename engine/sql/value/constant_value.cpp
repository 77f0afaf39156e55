#include "engine/sql/value/constant_value.h"

#include <array>
#include <limits>

namespace tolvane::sql {
namespace {

// The correctly rounded binary64 values, in variant order, written out rather than computed:
// dividing rounded doubles misses 1/sqrt(2), pi/3 and pi/6 by one unit in the last place.
constexpr std::array<double, 20> kMath = {
    2.718281828459045,    // e
    0.3183098861837907,   // 1/pi
    0.7071067811865476,   // 1/sqrt(2)
    0.6366197723675814,   // 2/pi
    1.1283791670955126,   // 2/sqrt(pi)
    1.5707963267948966,   // pi/2
    1.0471975511965979,   // pi/3
    0.7853981633974483,   // pi/4
    0.5235987755982989,   // pi/6
    0.39269908169872414,  // pi/8
    std::numeric_limits<double>::infinity(),
    2.302585092994046,    // ln 10
    0.6931471805599453,   // ln 2
    0.3010299956639812,   // log10 2
    0.4342944819032518,   // log10 e
    3.321928094887362,    // log2 10
    1.4426950408889634,   // log2 e
    3.141592653589793,    // pi
    1.4142135623730951,   // sqrt 2
    6.283185307179586,    // tau
};

}  // namespace

std::variant<double, Datetime> constant_value(Constant constant) {
  const auto i = static_cast<std::size_t>(constant);
  if (i < kMath.size()) return kMath[i];
  return Datetime{0, 0};
}

}  // namespace tolvane::sql
