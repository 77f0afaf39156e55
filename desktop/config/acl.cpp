#include "desktop/config/acl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <span>

namespace tolvane::desktop::config {

namespace {

using Json = nlohmann::ordered_json;

struct CorePlugin {
  std::string_view key;
  std::span<const std::string_view> commands;         // byte order
  std::span<const std::string_view> default_members;  // stored order
};

constexpr std::array<std::string_view, 7> kAppCommands{"app_hide", "app_show", "default_window_icon", "name",
                                                       "set_app_theme", "shell_version", "version"};
constexpr std::array<std::string_view, 3> kAppDefault{"allow-version", "allow-name", "allow-shell-version"};

constexpr std::array<std::string_view, 4> kEventCommands{"emit", "emit_to", "listen", "unlisten"};
constexpr std::array<std::string_view, 4> kEventDefault{"allow-listen", "allow-unlisten", "allow-emit",
                                                        "allow-emit-to"};

constexpr std::array<std::string_view, 5> kImageCommands{"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 5> kImageDefault{"allow-new", "allow-from-bytes", "allow-from-path",
                                                        "allow-rgba", "allow-size"};

constexpr std::array<std::string_view, 22> kMenuCommands{
    "append",         "create_default",   "get",
    "insert",         "is_checked",       "is_enabled",
    "items",          "new",              "popup",
    "prepend",        "remove",           "remove_at",
    "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled",    "set_icon",         "set_text",
    "text"};
constexpr std::array<std::string_view, 22> kMenuDefault{
    "allow-new",          "allow-append",       "allow-prepend",      "allow-insert",
    "allow-remove",       "allow-remove-at",    "allow-items",        "allow-get",
    "allow-popup",        "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text",         "allow-set-text",     "allow-is-enabled",   "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",   "allow-set-checked",  "allow-set-icon"};

constexpr std::array<std::string_view, 8> kPathCommands{"basename", "dirname",   "extname", "is_absolute",
                                                        "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::array<std::string_view, 8> kPathDefault{"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                                       "allow-join",    "allow-dirname", "allow-extname",
                                                       "allow-basename", "allow-is-absolute"};

constexpr std::array<std::string_view, 1> kResourcesCommands{"close"};
constexpr std::array<std::string_view, 1> kResourcesDefault{"allow-close"};

constexpr std::array<std::string_view, 11> kTrayCommands{
    "get_by_id", "new",       "remove_by_id", "set_icon",   "set_icon_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::array<std::string_view, 11> kTrayDefault{
    "allow-new",        "allow-get-by-id",  "allow-remove-by-id", "allow-set-icon",
    "allow-set-menu",   "allow-set-tooltip", "allow-set-title",   "allow-set-visible",
    "allow-set-temp-dir-path", "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"};

constexpr std::array<std::string_view, 16> kWebviewCommands{
    "clear_all_browsing_data", "create_webview",   "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print",           "reparent",              "set_webview_focus",
    "set_webview_position",    "set_webview_size", "set_webview_zoom",      "webview_close",
    "webview_hide",            "webview_position", "webview_show",          "webview_size"};
constexpr std::array<std::string_view, 4> kWebviewDefault{"allow-get-all-webviews", "allow-webview-position",
                                                          "allow-webview-size", "allow-internal-toggle-devtools"};

constexpr std::array<std::string_view, 69> kWindowCommands{
    "available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
    "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_closable",
    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
    "scale_factor", "set_always_on_bottom", "set_always_on_top", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
    "set_effects", "set_enabled", "set_focus", "set_fullscreen", "set_icon", "set_ignore_cursor_events",
    "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
    "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"};
constexpr std::array<std::string_view, 25> kWindowDefault{
    "allow-get-all-windows", "allow-scale-factor",   "allow-inner-position",  "allow-outer-position",
    "allow-inner-size",      "allow-outer-size",     "allow-is-fullscreen",   "allow-is-minimized",
    "allow-is-maximized",    "allow-is-focused",     "allow-is-decorated",    "allow-is-resizable",
    "allow-is-maximizable",  "allow-is-minimizable", "allow-is-closable",     "allow-is-visible",
    "allow-is-enabled",      "allow-title",          "allow-current-monitor", "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
    "allow-internal-toggle-maximize"};

const std::array<CorePlugin, 9> kCorePlugins{{
    {"core:app", kAppCommands, kAppDefault},
    {"core:event", kEventCommands, kEventDefault},
    {"core:image", kImageCommands, kImageDefault},
    {"core:menu", kMenuCommands, kMenuDefault},
    {"core:path", kPathCommands, kPathDefault},
    {"core:resources", kResourcesCommands, kResourcesDefault},
    {"core:tray", kTrayCommands, kTrayDefault},
    {"core:webview", kWebviewCommands, kWebviewDefault},
    {"core:window", kWindowCommands, kWindowDefault},
}};

// Members of the "core" default set, in stored order.
constexpr std::array<std::string_view, 9> kCoreDefault{
    "core:path:default", "core:event:default",     "core:window:default",
    "core:webview:default", "core:app:default",    "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default"};

constexpr std::array<std::string_view, 5> kShellCommands{"execute", "kill", "open", "spawn", "stdin_write"};

constexpr std::string_view kShellDefaultDescription =
    "This permission set configures which\n"
    "shell functionality is exposed by default.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "It allows to use the `open` functionality without any specific\n"
    "scope pre-configured. It will allow opening `http(s)://`,\n"
    "`tel:` and `mailto:` links.\n";

constexpr std::string_view kT1 =
    "The command name. It can start with a variable that resolves to a system base directory. The variables "
    "are: `$AUDIO`, `$CACHE`, `$CONFIG`, `$DATA`, `$LOCALDATA`, `$DESKTOP`, `$DOCUMENT`, `$DOWNLOAD`, `$EXE`, "
    "`$FONT`, `$HOME`, `$PICTURE`, `$PUBLIC`, `$RUNTIME`, `$TEMPLATE`, `$VIDEO`, `$RESOURCE`, `$LOG`, `$TEMP`, "
    "`$APPCONFIG`, `$APPDATA`, `$APPLOCALDATA`, `$APPCACHE`, `$APPLOG`.";
constexpr std::string_view kT2 =
    "The name for this allowed shell command configuration.\n\nThis name will be used inside of the webview API "
    "to call this command along with any specified arguments.";
constexpr std::string_view kT3 =
    "Marks the validator as a raw regex, meaning the plugin should not make any modification at runtime.\n\n"
    "This means the regex will not match on the entire string by default, which might be exploited if your "
    "regex allow unexpected input to be considered valid. When using this option, make sure your regex is "
    "correct.";
constexpr std::string_view kT4 =
    "[regex] validator to require passed values to conform to an expected input.\n\n"
    "This will require the argument value passed to this variable to match the `validator` regex before it "
    "will be executed.\n\n"
    "The regex string is by default surrounded by `^...$` to match the full string. For example the "
    "`https?://\\w+` regex would be registered as `^https?://\\w+$`.\n\n"
    "[regex]: <https://github.com/google/re2/wiki/Syntax>";
constexpr std::string_view kT5 =
    "A set of command arguments allowed to be executed by the webview API.\n\n"
    "A value of `true` will allow any arguments to be passed to the command. `false` will disable all "
    "arguments. A list of [`ShellScopeEntryAllowedArg`] will set those arguments as the only valid arguments "
    "to be passed to the attached command configuration.";

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

AclPermission allow_permission(std::string_view command) {
  AclPermission p;
  p.identifier = "allow-" + hyphenated(command);
  p.commands_allow.emplace_back(command);
  p.description = "Enables the " + std::string(command) + " command without any pre-configured scope.";
  return p;
}

AclPermission deny_permission(std::string_view command) {
  AclPermission p;
  p.identifier = "deny-" + hyphenated(command);
  p.commands_deny.emplace_back(command);
  p.description = "Denies the " + std::string(command) + " command without any pre-configured scope.";
  return p;
}

// Every command yields its allow and its deny permission; the map orders them by identifier.
AclManifest command_manifest(std::span<const std::string_view> commands, AclPermissionSet default_set) {
  AclManifest m;
  m.default_permission = std::move(default_set);
  for (std::string_view c : commands) {
    AclPermission p = allow_permission(c);
    std::string id = p.identifier;
    m.permissions.insert_or_assign(std::move(id), std::move(p));
  }
  for (std::string_view c : commands) {
    AclPermission p = deny_permission(c);
    std::string id = p.identifier;
    m.permissions.insert_or_assign(std::move(id), std::move(p));
  }
  return m;
}

AclPermissionSet default_set(std::string description, std::span<const std::string_view> members) {
  return AclPermissionSet{"default", std::move(description), {members.begin(), members.end()}};
}

Json described(std::string_view description, std::string_view type) {
  Json j = Json::object();
  j["description"] = description;
  j["type"] = type;
  return j;
}

Json args_property() {
  Json ref = Json::object();
  ref["$ref"] = "#/definitions/ShellScopeEntryAllowedArgs";
  Json j = Json::object();
  j["allOf"] = Json::array({ref});
  j["description"] = "The allowed arguments for the command execution.";
  return j;
}

bool glob_match(const std::vector<LabelPattern::Token>& tokens, std::size_t t, std::string_view s, std::size_t i) {
  using K = LabelPattern::TokenKind;
  // Iterative with one backtrack point per star kind keeps this linear-ish and free of recursion
  // depth limits: labels are short, patterns are constants.
  std::size_t star_t = std::string_view::npos, star_i = 0;
  bool star_crosses = false;
  while (i < s.size() || t < tokens.size()) {
    if (t < tokens.size()) {
      const auto& tok = tokens[t];
      if (tok.kind == K::AnyRun || tok.kind == K::AnyRecursive) {
        star_t = t;
        star_i = i;
        star_crosses = tok.kind == K::AnyRecursive;
        ++t;
        continue;
      }
      if (i < s.size() && ((tok.kind == K::AnyChar && s[i] != '/') || (tok.kind == K::Char && tok.c == s[i]))) {
        ++t;
        ++i;
        continue;
      }
    }
    if (star_t != std::string_view::npos && star_i < s.size() && (star_crosses || s[star_i] != '/')) {
      ++star_i;
      i = star_i;
      t = star_t + 1;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view source) {
  LabelPattern p;
  p.source_ = std::string(source);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\') {
      if (i + 1 == source.size()) return std::unexpected("pattern error at " + std::to_string(i) + ": dangling escape");
      p.tokens_.push_back({TokenKind::Char, source[++i]});
    } else if (c == '*') {
      if (i + 1 < source.size() && source[i + 1] == '*') {
        p.tokens_.push_back({TokenKind::AnyRecursive, 0});
        p.recursive_ = true;
        ++i;
      } else {
        p.tokens_.push_back({TokenKind::AnyRun, 0});
      }
    } else if (c == '?') {
      p.tokens_.push_back({TokenKind::AnyChar, 0});
    } else {
      p.tokens_.push_back({TokenKind::Char, c});
    }
  }
  return p;
}

bool LabelPattern::matches(std::string_view label) const { return glob_match(tokens_, 0, label, 0); }

CommandAuthority::CommandAuthority(ManifestMap manifests, ResolvedAcl acl)
    : manifests_(std::move(manifests)),
      allowed_(std::move(acl.allowed_commands)),
      denied_(std::move(acl.denied_commands)),
      command_scope_(std::move(acl.command_scope)),
      global_scope_(std::move(acl.global_scope)) {}

bool CommandAuthority::governs(std::string_view command) const {
  return command.starts_with("plugin:") || manifests_.contains("__app-acl__");
}

std::expected<std::vector<const ResolvedCommand*>, std::string> CommandAuthority::resolve(
    std::string_view key, const CallOrigin& origin) const {
  auto fits = [&](const ResolvedCommand& grant) {
    if (grant.context != origin.kind) return false;
    if (grant.context == OriginKind::Remote && !origin.url.starts_with(grant.remote_url_pattern)) return false;
    for (const auto& w : grant.webviews) {
      if (w.matches(origin.webview_label)) return true;
    }
    for (const auto& w : grant.windows) {
      if (w.matches(origin.window_label)) return true;
    }
    return false;
  };
  const std::string k(key);
  if (const auto d = denied_.find(k); d != denied_.end()) {
    for (const auto& grant : d->second) {
      if (fits(grant)) return std::unexpected(not_allowed_by_acl(key));
    }
  }
  std::vector<const ResolvedCommand*> out;
  if (const auto a = allowed_.find(k); a != allowed_.end()) {
    for (const auto& grant : a->second) {
      if (fits(grant)) out.push_back(&grant);
    }
  }
  if (out.empty()) return std::unexpected(not_allowed_by_acl(key));
  return out;
}

std::string not_allowed_by_acl(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

Json shell_scope_schema() {
  Json program = Json::object();
  program["additionalProperties"] = false;
  {
    Json props = Json::object();
    props["args"] = args_property();
    props["cmd"] = described(kT1, "string");
    props["name"] = described(kT2, "string");
    program["properties"] = std::move(props);
  }
  program["required"] = Json::array({"cmd", "name"});
  program["type"] = "object";

  Json sidecar = Json::object();
  sidecar["additionalProperties"] = false;
  {
    Json props = Json::object();
    props["args"] = args_property();
    props["name"] = described(kT2, "string");
    props["sidecar"] = described("If this command is a sidecar command.", "boolean");
    sidecar["properties"] = std::move(props);
  }
  sidecar["required"] = Json::array({"name", "sidecar"});
  sidecar["type"] = "object";

  Json fixed = described("A non-configurable argument that is passed to the command in the order it was specified.",
                         "string");
  Json variable = Json::object();
  variable["additionalProperties"] = false;
  variable["description"] = "A variable that is set while calling the command from the webview API.";
  {
    Json raw = Json::object();
    raw["default"] = false;
    raw["description"] = kT3;
    raw["type"] = "boolean";
    Json props = Json::object();
    props["raw"] = std::move(raw);
    props["validator"] = described(kT4, "string");
    variable["properties"] = std::move(props);
  }
  variable["required"] = Json::array({"validator"});
  variable["type"] = "object";

  Json arg = Json::object();
  arg["anyOf"] = Json::array({std::move(fixed), std::move(variable)});
  arg["description"] = "A command argument allowed to be executed by the webview API.";

  Json items = Json::object();
  items["$ref"] = "#/definitions/ShellScopeEntryAllowedArg";
  Json list = Json::object();
  list["description"] =
      "A specific set of [`ShellScopeEntryAllowedArg`] that are valid to call for the command configuration.";
  list["items"] = std::move(items);
  list["type"] = "array";
  Json args = Json::object();
  args["anyOf"] = Json::array(
      {described("Use a simple boolean to allow all or disable all arguments to this command configuration.",
                 "boolean"),
       std::move(list)});
  args["description"] = kT5;

  Json definitions = Json::object();
  definitions["ShellScopeEntryAllowedArg"] = std::move(arg);
  definitions["ShellScopeEntryAllowedArgs"] = std::move(args);

  Json schema = Json::object();
  schema["$schema"] = "http://json-schema.org/draft-07/schema#";
  schema["anyOf"] = Json::array({std::move(program), std::move(sidecar)});
  schema["definitions"] = std::move(definitions);
  schema["description"] = "Shell scope entry.";
  schema["title"] = "ShellScopeEntry";
  return schema;
}

ManifestMap build_manifests() {
  ManifestMap map;
  {
    std::string description = "Default core plugins set which includes:\n";
    for (std::string_view member : kCoreDefault) description += "- '" + std::string(member) + "'\n";
    AclManifest core;
    core.default_permission = default_set(std::move(description), kCoreDefault);
    map.insert_or_assign("core", std::move(core));
  }
  for (const CorePlugin& plugin : kCorePlugins) {
    map.insert_or_assign(std::string(plugin.key),
                         command_manifest(plugin.commands, default_set("Default permissions for the plugin.",
                                                                       plugin.default_members)));
  }
  constexpr std::array<std::string_view, 1> kShellDefault{"allow-open"};
  AclManifest shell = command_manifest(kShellCommands, default_set(std::string(kShellDefaultDescription), kShellDefault));
  shell.global_scope_schema = std::make_shared<const Json>(shell_scope_schema());
  map.insert_or_assign("shell", std::move(shell));
  return map;
}

std::expected<ResolvedAcl, std::string> build_resolved_acl() {
  // The commands that the default sets of the core plugins and the shell's "allow-open" allow.
  std::vector<std::string> keys;
  auto add = [&](std::string_view plugin, std::span<const std::string_view> members) {
    for (std::string_view member : members) {
      std::string command(member.substr(std::string_view("allow-").size()));
      std::replace(command.begin(), command.end(), '-', '_');
      keys.push_back("plugin:" + std::string(plugin) + "|" + command);
    }
  };
  for (const CorePlugin& plugin : kCorePlugins) add(plugin.key.substr(5), plugin.default_members);
  constexpr std::array<std::string_view, 1> kShellDefault{"allow-open"};
  add("shell", kShellDefault);
  std::sort(keys.begin(), keys.end());

  ResolvedAcl acl;
  for (const std::string& key : keys) {
    auto pattern = LabelPattern::compile("main");
    if (!pattern) return std::unexpected(pattern.error());
    ResolvedCommand grant;
    grant.windows.push_back(std::move(*pattern));
    grant.context = OriginKind::Local;
    std::vector<ResolvedCommand> grants;
    grants.push_back(std::move(grant));
    acl.allowed_commands.insert_or_assign(key, std::move(grants));
  }
  return acl;
}

}  // namespace tolvane::desktop::config
