// tolvane-invoke: the app's command bridge without a window, for tests that drive the commands
// from outside (the web UI's end-to-end tests use it in place of the shell).
//
// Reads one request per line on standard input, {"cmd": <name>, "args": <payload>} ("args" may
// be left out: an empty object), and writes one line per request on standard output, in request
// order: {"ok": <reply>} or {"error": <rejection>}. The argument goes to the command as its text,
// unread, as the window hands it over. Runs the real dispatcher, so the database is
// "./tolvanedb.db" under the working directory. A line over the bridge's request limit is
// answered with the bridge's refusal and never held whole; one nested past the outside-JSON
// bound is refused before it is parsed. Ends at the end of its input, once the store is closed.
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/bridge/command_bridge.h"
#include "desktop/bridge/request_line.h"
#include "desktop/commands/invoke.h"
#include "engine/sql/json/json_nesting.h"

namespace {

using tolvane::desktop::commands::Dispatcher;
using tolvane::desktop::commands::InvokeAnswer;
using tolvane::desktop::commands::InvokeText;

using tolvane::desktop::bridge::json_string;

// One line of input without its end; false at the end of the input. Past the limit the rest of
// the line is skipped and `too_large` set.
bool read_request(std::istream& in, std::string& line, bool& too_large) {
  line.clear();
  too_large = false;
  std::streambuf& buf = *in.rdbuf();
  bool any = false;
  for (int c = buf.sbumpc(); c != std::char_traits<char>::eof(); c = buf.sbumpc()) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < tolvane::desktop::bridge::kMaxRequestBytes) {
      line.push_back(static_cast<char>(c));
    } else {
      too_large = true;
    }
  }
  return any;
}

InvokeAnswer run(Dispatcher& app, const std::string& line) {
  if (!tolvane::sql::json_nesting_within(line)) {
    return {false, json_string("invalid request: nested deeper than " +
                               std::to_string(tolvane::sql::kOutsideJsonMaxDepth) + " levels")};
  }
  auto request = tolvane::desktop::bridge::split_request_line(line);
  if (!request) return {false, json_string(request.error())};

  std::mutex mu;
  std::condition_variable cv;
  std::optional<InvokeAnswer> answer;
  app.dispatch_or_reject({std::move(request->command), InvokeText{std::string(request->args_json)}, [&](InvokeAnswer a) {
                            std::lock_guard g(mu);
                            answer = std::move(a);
                            cv.notify_all();
                          }});
  std::unique_lock lk(mu);
  cv.wait(lk, [&] { return answer.has_value(); });
  return std::move(*answer);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Dispatcher app;
  std::string line;
  bool too_large = false;
  while (read_request(std::cin, line, too_large)) {
    if (!too_large && line.find_first_not_of(" \t\r") == std::string::npos) continue;
    InvokeAnswer a = too_large ? InvokeAnswer{false, json_string(tolvane::desktop::bridge::request_too_large_text())}
                               : run(app, line);
    std::cout << (a.ok ? "{\"ok\":" : "{\"error\":") << a.json << "}\n" << std::flush;
  }
  app.wait_idle();
  return 0;
}
