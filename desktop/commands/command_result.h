// What a command body gives the bridge: the reply as JSON text, or the text the call is rejected
// with (a read or save that failed; never empty), or no answer at all (ended_without_reply). The
// bridge writes a rejection as one JSON string.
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

// A body that stops without a reply where no data error stands behind it (one record asked of an
// empty table). The bridge answers nothing and releases the call, which the dispatcher rejects
// with "command <name> ended without a reply", as for any body that ends without answering.
inline std::unexpected<std::string> ended_without_reply() { return std::unexpected(std::string()); }

inline bool is_ended_without_reply(const CommandResult& r) { return !r && r.error().empty(); }

}  // namespace tolvane::desktop::commands
