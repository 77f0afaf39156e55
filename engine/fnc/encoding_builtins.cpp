// encoding::base64::encode and decode: the standard alphabet without padding; decoding accepts
// only the canonical form (no "=", no white space, zero trailing bits).
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/util/encoding.h"

namespace tolvane::fnc {

Result<sql::Value> encoding_base64_encode(std::string_view name, Args args) {
  auto [bytes] = TRY(decode_args<arg::Bytes>(name, std::move(args)));
  return sql::Value(sql::Strand{util::base64_encode(bytes.bytes, util::Base64::StandardNoPad)});
}

Result<sql::Value> encoding_base64_decode(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  auto bytes = util::base64_decode(text, util::Base64::StandardNoPad);
  if (!bytes) return fail(invalid_arguments(name, "invalid base64"));
  return sql::Value(sql::Bytes{std::move(*bytes)});
}

}  // namespace tolvane::fnc
