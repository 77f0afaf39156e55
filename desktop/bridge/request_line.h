// One request line of the headless driver, {"cmd": <name>, "args": <argument>}, split into the
// command's name and its argument's text without reading the argument: the command reads that
// text itself, as it reads the text the window hands it. "args" may be left out (then "{}"); keys
// other than the two are skipped; of a key given twice the last counts. Pure; thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvane::desktop::bridge {

struct RequestLine {
  std::string command;
  // A view into the line: valid while the line is.
  std::string_view args_json;
};

// The failure is the driver's rejection text: "invalid request: not a JSON object",
// "invalid request: bytes after the JSON value" (anything but white space after the object's end)
// or "invalid request: no \"cmd\" text".
std::expected<RequestLine, std::string> split_request_line(std::string_view line);

}  // namespace tolvane::desktop::bridge
