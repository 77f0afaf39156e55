#include "engine/err/conversions.h"

#include <string>

namespace tolvane::err {

EngineError storage_failure(std::string_view message) { return Tx{std::string(message)}; }

EngineError token_failure() { return InvalidAuth{}; }

EngineError regex_failure(std::string_view description) { return InvalidRegex{std::string(description)}; }

EngineError channel_send_failure() { return Channel{"sending into a closed channel"}; }

}  // namespace tolvane::err
