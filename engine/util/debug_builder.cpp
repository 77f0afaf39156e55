/*
 * Appends text one line at a time, remembering across calls whether the next character begins a
 * line.
 */
#include "engine/util/debug_builder.h"

namespace tolvane::util {

void DebugOut::write(std::string_view text) {
  while (!text.empty()) {
    // Blank lines get no padding; at depth 2 other lines get 8 spaces.
    if (line_start_ && depth_ > 0 && text.front() != '\n') out_.append(4 * depth_, ' ');
    const auto nl = text.find('\n');
    const auto len = nl == std::string_view::npos ? text.size() : nl + 1;
    out_.append(text.substr(0, len));
    line_start_ = nl != std::string_view::npos;
    text.remove_prefix(len);
  }
}

}  // namespace tolvane::util
