// tolvane-invoke: the app's command bridge without a window, for tests that drive the commands
// from outside (the web UI's end-to-end tests use it in place of the shell).
//
// Reads one request per line on standard input, {"cmd": <name>, "args": <payload>} ("args" may
// be left out: an empty object), and writes one line per request on standard output, in request
// order: {"ok": <reply>} or {"error": <rejection>}. Runs the real dispatcher, so the database is
// "./tolvanedb.db" under the working directory. Ends at the end of its input.
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/commands/invoke.h"
#include "desktop/models/codec.h"

namespace {

using tolvane::desktop::commands::Dispatcher;
using tolvane::desktop::commands::InvokeAnswer;
using tolvane::desktop::commands::Json;

std::string json_string(std::string_view text) {
  std::string out;
  tolvane::desktop::models::codec::write_json_string(text, out);
  return out;
}

InvokeAnswer run(Dispatcher& app, const std::string& line) {
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return {false, json_string("invalid request: not a JSON object")};
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return {false, json_string("invalid request: no \"cmd\" text")};
  Json args = Json::object();
  if (auto it = request.find("args"); it != request.end()) args = std::move(*it);

  std::mutex mu;
  std::condition_variable cv;
  std::optional<InvokeAnswer> answer;
  app.dispatch_or_reject({cmd->get<std::string>(), std::move(args), [&](InvokeAnswer a) {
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
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    InvokeAnswer a = run(app, line);
    std::cout << (a.ok ? "{\"ok\":" : "{\"error\":") << a.json << "}\n" << std::flush;
  }
  app.wait_idle();
  return 0;
}
