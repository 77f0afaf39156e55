// The command bridge between the web UI and the native side, free of any GUI toolkit.
//
// Every call the page makes ends in exactly one answer, through a `Responder` (responder.h).
//
// `CommandBridge::call` runs on the window thread. Names beginning with "plugin:" go to the
// command authority and then to the shell's own plugin commands; every other name goes to the
// app's `CommandHandler`, and a name it does not take is rejected with "Command <name> not found".
// App commands are taken from the app's own (local) pages only; the handler may take such a call
// with its argument text unparsed. A call over kMaxRequestBytes, or one whose arguments nest
// deeper than the outside-JSON bound (engine/sql/json/json_nesting.h), is refused before its
// arguments are parsed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "desktop/bridge/responder.h"
#include "desktop/config/acl.h"

namespace tolvane::desktop::bridge {

// The app's commands. `handle` is called on the window thread for every call that is not a
// plugin command, with the arguments parsed once, in the page's key order, and handed over. It
// returns false when the name is none of its commands (and must then leave the responder unused);
// otherwise it owns the answer: it calls the responder exactly once, now or later and from any
// thread.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual bool handle(std::string_view name, nlohmann::ordered_json args, Responder responder) = 0;
  // The same before the arguments are parsed, with their text as the page wrote it: the handler
  // that takes the call (true) also owns the parse, and rejects text that is not JSON with
  // not_json_text. False (the default) leaves the responder unused; the bridge then parses the
  // text and goes on as for any call.
  virtual bool handle_text(std::string_view name, std::string_view args_json, const Responder& responder);
};

// Opens a link with the system's default handler; false when that failed.
using LinkOpener = std::function<bool(std::string_view url)>;

// True for the links that the shell's open command may hand on: http(s)://, mailto: and tel:.
bool is_openable_link(std::string_view url);

class CommandBridge {
 public:
  CommandBridge(std::shared_ptr<const config::CommandAuthority> authority, CommandHandler& handler,
                LinkOpener opener);

  // One call from the page; `args_json` is the call's argument object as JSON text.
  void call(const config::CallOrigin& origin, std::string_view name, std::string_view args_json,
            Responder responder);

 private:
  void plugin_call(std::string_view key, const nlohmann::ordered_json& args, const Responder& responder);

  std::shared_ptr<const config::CommandAuthority> authority_;
  CommandHandler& handler_;
  LinkOpener opener_;
};

std::string not_found(std::string_view name);
// The rejection of a call whose argument text is not JSON.
std::string not_json_text(std::string_view name);
// The rejection of a call whose arguments nest past the outside-JSON bound.
std::string too_deep_text(std::string_view name);

// The largest request (command name and argument text together) the bridge and the headless
// driver take; a larger one is refused unread, with request_too_large_text().
inline constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;
// Names no part of the request, which may be that large.
std::string request_too_large_text();

}  // namespace tolvane::desktop::bridge
