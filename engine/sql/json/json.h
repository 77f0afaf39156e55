// The JSON value type of the engine's JSON bridge: an insertion-ordered object, and numbers held as
// one of three kinds (non-negative integer, negative integer, 64-bit float), which the decoders act
// on. Only the bridge's own files and their callers include this; it pulls in the JSON library.
#pragma once

#include <nlohmann/json.hpp>

namespace tolvane::sql {

using Json = nlohmann::ordered_json;

}  // namespace tolvane::sql
