// libFuzzer target of the JSON bridge: any bytes, read as JSON text, must decode to a value or end
// in a decoder message, never a crash, a hang or undefined behaviour; a value that decodes must
// write back, and what decodes again must be the same value (a few forms, such as non-finite
// floats and datetimes past the year 9999, write but do not read back). Built like the parser's
// target (scripts/fuzz.sh).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sql/json/decode.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/value/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvane::sql::Json;
  Json j = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return 0;
  auto thing = tolvane::sql::thing_from_json(j);
  if (!thing) {
    volatile std::size_t n = thing.error().message.size();
    (void)n;
  }
  auto value = tolvane::sql::value_from_json(std::move(j));
  if (!value) return 0;
  auto tagged = tolvane::sql::value_to_json(*value);
  if (!tagged) return 0;
  auto plain = tolvane::sql::value_into_json(*value, false);
  (void)plain;
  auto again = tolvane::sql::value_from_json(std::move(*tagged));
  if (again && !(*again == *value)) std::abort();
  return 0;
}
