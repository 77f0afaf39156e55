// How failures of the storage library enter the engine: its error text becomes EngineError Tx
// ("There was a problem with a datastore transaction: " and the text), read as UTF-8 with every
// invalid sequence replaced by U+FFFD, and the library's own text buffer is released.
#pragma once

#include <string>
#include <string_view>

#include "engine/err/engine_error.h"

namespace tolvane::kvs::rocksdb {

// Bytes as UTF-8 text, each maximal invalid sequence (and a sequence cut off at the end) replaced
// by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The Tx error for a library error text; an absent text reads as empty.
EngineError store_error(const char* library_text);

// The error of a failed open of the store in `directory`: a refused lock on the store (another
// process holds it, or another open in this process) says so in words (err::store_held_failure);
// every other failure is store_error's.
EngineError store_open_error(std::string_view directory, const char* library_text);

}  // namespace tolvane::kvs::rocksdb
