// Algorithm: the signature algorithm of a token definition, 13 in this fixed order.
#pragma once

#include <cstdint>

namespace tolvane::sql {

enum class Algorithm : std::uint8_t {
  EdDSA,
  Es256,
  Es384,
  Es512,
  Hs256,
  Hs384,
  Hs512,
  Ps256,
  Ps384,
  Ps512,
  Rs256,
  Rs384,
  Rs512,
};

}  // namespace tolvane::sql
