// Conversions of the failures of outside components into the engine error, at the point where
// they enter the engine. Pure: nothing is logged or retried.
#pragma once

#include <string_view>

#include "engine/err/engine_error.h"

namespace tolvane::err {

// A failure of the storage library: Tx with the library's message unchanged. The caller still
// releases the library's own message buffer.
EngineError storage_failure(std::string_view message);

// The commit of a transaction refused because another one changed a key it wrote, after its
// snapshot, and committed first: Tx with the store's label for it and what it means. Running the
// whole transaction again may succeed.
EngineError write_conflict();

// Any failure of the signed-token library (decoding, key, signature, claims): InvalidAuth. The
// details are dropped on purpose, so one failure cannot be told from another.
EngineError token_failure();

// A regular expression that does not compile: InvalidRegex with the library's description.
EngineError regex_failure(std::string_view description);

// An item refused by a channel whose receiving side is gone: Channel with the fixed text
// "sending into a closed channel". The item is dropped by the caller.
EngineError channel_send_failure();

}  // namespace tolvane::err
