#include "desktop/bridge/command_bridge.h"

#include <nlohmann/json.hpp>

#include "engine/sql/json/json_nesting.h"


namespace tolvane::desktop::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kShellOpen = "plugin:shell|open";

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_with_ignore_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool CommandHandler::handle_text(std::string_view, std::string_view, const Responder&) { return false; }

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string not_json_text(std::string_view name) {
  return "command " + std::string(name) + " received arguments that are not JSON";
}

// The shell's default open scope: a web address, a mail address or a telephone number, each with
// at least one word character after its scheme (a telephone number may start with "+").
bool is_openable_link(std::string_view url) {
  for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://"),
                                  std::string_view("mailto:"), std::string_view("tel:")}) {
    if (starts_with_ignore_case(url, scheme)) {
      if (url.size() <= scheme.size()) return false;
      const char first = url[scheme.size()];
      if (!is_word_char(first) && !(scheme == "tel:" && first == '+')) return false;
      // Control characters and blanks have no place in a link handed to another program.
      for (char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
      }
      return true;
    }
  }
  return false;
}

std::string too_deep_text(std::string_view name) {
  return "command " + std::string(name) + " received arguments nested deeper than " +
         std::to_string(sql::kOutsideJsonMaxDepth) + " levels";
}

std::string request_too_large_text() { return "request refused: larger than the 64 MiB limit"; }

CommandBridge::CommandBridge(std::shared_ptr<const config::CommandAuthority> authority, CommandHandler& handler,
                             LinkOpener opener)
    : authority_(std::move(authority)), handler_(handler), opener_(std::move(opener)) {}

void CommandBridge::call(const config::CallOrigin& origin, std::string_view name, std::string_view args_json,
                         Responder responder) {
  if (name.size() > kMaxRequestBytes || args_json.size() > kMaxRequestBytes - name.size()) {
    responder.reject(request_too_large_text());
    return;
  }
  // The readers behind the bridge walk arrays and objects by recursion; hostile nesting stops
  // here, before any of them (a handler that takes the text unparsed included).
  if (!sql::json_nesting_within(args_json)) {
    responder.reject(too_deep_text(name));
    return;
  }
  // The JSON library reads a NUL as the end of the text: what follows one would pass unread.
  if (!sql::json_free_of_nul(args_json)) {
    responder.reject(not_json_text(name));
    return;
  }
  // A call the ACL has no say in goes to the handler unparsed if it wants it so: it answers the
  // same, not-JSON text included.
  if (origin.kind == config::OriginKind::Local && !authority_->governs(name) &&
      handler_.handle_text(name, args_json, responder)) {
    return;
  }
  nlohmann::ordered_json args = nlohmann::ordered_json::parse(args_json, nullptr, false);
  if (args.is_discarded()) {
    responder.reject(not_json_text(name));
    return;
  }
  if (authority_->governs(name)) {
    auto grants = authority_->resolve(name, origin);
    if (!grants) {
      responder.reject(grants.error());
      return;
    }
    if (name.starts_with(kPluginPrefix)) {
      plugin_call(name, args, responder);
      return;
    }
  }
  // The app's commands read and write the operator's data: only the app's own pages may call them.
  if (origin.kind != config::OriginKind::Local) {
    responder.reject("Command " + std::string(name) + " not allowed from a remote page");
    return;
  }
  if (!handler_.handle(name, std::move(args), responder)) responder.reject(not_found(name));
}

void CommandBridge::plugin_call(std::string_view key, const nlohmann::ordered_json& args, const Responder& responder) {
  if (key != kShellOpen) {
    responder.reject("Command " + std::string(key) + " is not supported by this shell");
    return;
  }
  const auto path = args.is_object() ? args.find("path") : args.end();
  if (!args.is_object() || path == args.end() || !path->is_string()) {
    responder.reject("invalid args `path` for command `open`: command open missing required key path");
    return;
  }
  const std::string url = path->get<std::string>();
  if (args.contains("with") && !args["with"].is_null()) {
    responder.reject("the open command takes no program to open with");
    return;
  }
  if (!is_openable_link(url)) {
    responder.reject("the open command opens http(s)://, mailto: and tel: links only");
    return;
  }
  if (!opener_ || !opener_(url)) {
    responder.reject("failed to open " + url);
    return;
  }
  responder.reply("null");
}

}  // namespace tolvane::desktop::bridge
