/*
 * Builds timestamp keys and the bounds of a database's listing by handing a Ts to shared key
 * helpers, whose errors pass through unchanged.
 */
#include "engine/key/ts.h"

namespace tolvane::key {

Result<std::vector<std::uint8_t>> key_ts_prefix(std::string_view ns, std::string_view db) {
  return range_head(with_names<Ts>(ns, db)).finish();
}

Result<std::vector<std::uint8_t>> key_ts_suffix(std::string_view ns, std::string_view db) {
  return range_end(with_names<Ts>(ns, db));
}

Result<std::vector<std::uint8_t>> Ts::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
