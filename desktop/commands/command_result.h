// What a command body gives the bridge: the reply as JSON text, or the text the call is rejected
// with (a read or save that failed). The bridge writes a rejection as one JSON string.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "desktop/datasource/data_error.h"

namespace tolvane::desktop::commands {

using CommandResult = std::expected<std::string, std::string>;

inline constexpr std::string_view kNullReply = "null";

// "command <name> failed: <the data error's summary>": the answer reaches the page, so it names
// the failure and the record, never the record's fields.
inline std::unexpected<std::string> command_failed(std::string_view command, const datasource::DataError& e) {
  return std::unexpected("command " + std::string(command) + " failed: " + e.summary());
}

}  // namespace tolvane::desktop::commands
