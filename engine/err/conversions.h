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

// The store's open refused because its lock is held: another process of the app (or another open
// in this one) has the store. Tx with a text that begins with kStoreHeld, names the directory and
// keeps the library's own text at the end.
inline constexpr std::string_view kStoreHeld = "The store is held by another process of the app: ";
EngineError store_held_failure(std::string_view directory, std::string_view library_text);
// Whether `e` is such a failure. Its text names only the directory and the lock, so the app may
// show it where it hides every other storage text.
bool is_store_held(const EngineError& e);

// Any failure of the signed-token library (decoding, key, signature, claims): InvalidAuth. The
// details are dropped on purpose, so one failure cannot be told from another.
EngineError token_failure();

// A regular expression that does not compile: InvalidRegex with the library's description.
EngineError regex_failure(std::string_view description);

// An item refused by a channel whose receiving side is gone: Channel with the fixed text
// "sending into a closed channel". The item is dropped by the caller.
EngineError channel_send_failure();

}  // namespace tolvane::err
