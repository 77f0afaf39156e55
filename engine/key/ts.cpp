#include "engine/key/ts.h"

#include "engine/key/key_writer.h"

namespace tolvane::key {

namespace {
constexpr std::string_view kTsMarker = "!ts";
}  // namespace

Result<std::vector<std::uint8_t>> key_ts_prefix(std::string_view ns, std::string_view db) {
  return database_head(ns, db).marker(kTsMarker).finish();
}

Result<std::vector<std::uint8_t>> key_ts_suffix(std::string_view ns, std::string_view db) {
  return database_head(ns, db).marker(kTsMarker).byte(kRangeEnd).finish();
}

Result<std::vector<std::uint8_t>> Ts::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).name(ns).byte(sep[2]).name(db).byte(sep[3]).byte(sep[4]).byte(sep[5]).u64(ts);
  return w.finish();
}

}  // namespace tolvane::key
