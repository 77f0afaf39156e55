// Forward declaration of the engine's one error type, for headers that only name it in
// signatures; engine/err/result.h (or engine_error.h) completes it where errors are made or read.
#pragma once

namespace tolvane {

class EngineError;

}  // namespace tolvane
