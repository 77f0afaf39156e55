// The multi-line debug form of an engine error: the compact form of EngineError::debug() laid out
// one part a line, four spaces deeper for each level, every nested value and error laid out too:
//   TbNotFound {
//       value: "person",
//   }
// For reading a large error in a log or a failure report. Thread-safe.
#pragma once

#include <string>

#include "engine/err/engine_error.h"

namespace tolvane {

std::string debug_multi_line(const EngineError& error);

}  // namespace tolvane
