// Constant: the 21 named constants, in their fixed order.
#pragma once

#include <cstdint>

namespace tolvane::sql {

enum class Constant : std::uint8_t {
  MathE,
  MathFrac1Pi,
  MathFrac1Sqrt2,
  MathFrac2Pi,
  MathFrac2SqrtPi,
  MathFracPi2,
  MathFracPi3,
  MathFracPi4,
  MathFracPi6,
  MathFracPi8,
  MathInf,
  MathLn10,
  MathLn2,
  MathLog102,
  MathLog10E,
  MathLog210,
  MathLog2E,
  MathPi,
  MathSqrt2,
  MathTau,
  TimeEpoch,
};

}  // namespace tolvane::sql
