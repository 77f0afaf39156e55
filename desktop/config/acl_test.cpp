#include "desktop/config/acl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvane::desktop::config {
namespace desktop_config_acl_test {

const std::vector<std::string> kGrantedKeys = {
    "plugin:app|name", "plugin:app|shell_version", "plugin:app|version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close", "plugin:shell|open",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_closable", "plugin:window|is_decorated",
    "plugin:window|is_enabled", "plugin:window|is_focused", "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable", "plugin:window|is_maximized", "plugin:window|is_minimizable",
    "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
    "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
    "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|theme", "plugin:window|title"};

CommandAuthority authority() {
  auto acl = build_resolved_acl();
  EXPECT_TRUE(acl.has_value());
  return CommandAuthority(build_manifests(), std::move(*acl));
}

CallOrigin main_local() { return CallOrigin{"main", "main", OriginKind::Local, "tolvane://localhost/"}; }

TEST(Manifests, KeysInOrderWithTheirPermissionCounts) {
  ManifestMap m = build_manifests();
  std::vector<std::string> keys;
  for (const auto& [k, _] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "shell"}));
  const std::map<std::string, std::size_t> counts = {
      {"core", 0},       {"core:app", 14},       {"core:event", 8}, {"core:image", 10},   {"core:menu", 44},
      {"core:path", 16}, {"core:resources", 2}, {"core:tray", 22}, {"core:webview", 32}, {"core:window", 138},
      {"shell", 10}};
  std::size_t total = 0, default_members = 0;
  for (const auto& [k, manifest] : m) {
    EXPECT_EQ(manifest.permissions.size(), counts.at(k)) << k;
    EXPECT_TRUE(manifest.permission_sets.empty()) << k;
    ASSERT_TRUE(manifest.default_permission.has_value()) << k;
    EXPECT_EQ(manifest.default_permission->identifier, "default");
    EXPECT_EQ(manifest.global_scope_schema != nullptr, k == "shell") << k;
    if (k.starts_with("core:")) {
      total += manifest.permissions.size();
      default_members += manifest.default_permission->permissions.size();
      EXPECT_EQ(manifest.default_permission->description, "Default permissions for the plugin.");
      for (const auto& member : manifest.default_permission->permissions) {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(manifest.permissions.contains(member)) << k << " " << member;
      }
    }
    for (const auto& [id, p] : manifest.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_EQ(p.commands_allow.size() + p.commands_deny.size(), 1u) << id;
      EXPECT_TRUE(p.description.has_value());
      EXPECT_FALSE(p.scope_allow || p.scope_deny || p.platforms || p.extra) << id;
    }
  }
  EXPECT_EQ(total, 286u);
  EXPECT_EQ(default_members, 83u);
}

TEST(Manifests, PermissionTexts) {
  ManifestMap m = build_manifests();
  const AclPermission& help = m.at("core:menu").permissions.at("allow-set-as-help-menu-for-nsapp");
  EXPECT_EQ(help.commands_allow, std::vector<std::string>{"set_as_help_menu_for_nsapp"});
  EXPECT_EQ(help.description, "Enables the set_as_help_menu_for_nsapp command without any pre-configured scope.");
  const AclPermission& deny = m.at("core:window").permissions.at("deny-get-all-windows");
  EXPECT_EQ(deny.commands_deny, std::vector<std::string>{"get_all_windows"});
  EXPECT_TRUE(deny.commands_allow.empty());
  EXPECT_EQ(deny.description, "Denies the get_all_windows command without any pre-configured scope.");
  std::vector<std::string> resources;
  for (const auto& [id, _] : m.at("core:resources").permissions) resources.push_back(id);
  EXPECT_EQ(resources, (std::vector<std::string>{"allow-close", "deny-close"}));
  // The allow group comes before the deny group.
  EXPECT_EQ(m.at("core:window").permissions.begin()->first, "allow-available-monitors");
  EXPECT_EQ(m.at("core:window").permissions.rbegin()->first, "deny-unminimize");

  const AclPermissionSet& core = *m.at("core").default_permission;
  EXPECT_EQ(core.permissions.front(), "core:path:default");
  EXPECT_EQ(core.permissions.back(), "core:tray:default");
  EXPECT_EQ(core.description.size(), 250u);
  EXPECT_TRUE(core.description.starts_with("Default core plugins set which includes:\n- 'core:path:default'\n"));
  EXPECT_TRUE(core.description.ends_with("- 'core:tray:default'\n"));
  EXPECT_EQ(m.at("core:app").default_permission->permissions,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version"}));
}

TEST(Manifests, ShellPermissionsAndSchema) {
  ManifestMap m = build_manifests();
  const AclManifest& shell = m.at("shell");
  EXPECT_EQ(shell.default_permission->permissions, std::vector<std::string>{"allow-open"});
  EXPECT_EQ(shell.default_permission->description.size(), 256u);
  EXPECT_TRUE(shell.default_permission->description.ends_with("`tel:` and `mailto:` links.\n"));
  const AclPermission& stdin_write = shell.permissions.at("allow-stdin-write");
  EXPECT_EQ(stdin_write.commands_allow, std::vector<std::string>{"stdin_write"});
  EXPECT_EQ(stdin_write.description, "Enables the stdin_write command without any pre-configured scope.");
  for (const auto& [id, p] : shell.permissions) {
    EXPECT_EQ(id.find("stdin_write"), std::string::npos);
    if (id.starts_with("deny-")) {
      EXPECT_EQ(p.commands_deny, shell.permissions.at("allow-" + id.substr(5)).commands_allow) << id;
    }
  }

  const nlohmann::ordered_json& s = *shell.global_scope_schema;
  std::vector<std::string> top;
  for (const auto& [k, _] : s.items()) top.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"$schema", "anyOf", "definitions", "description", "title"}));
  EXPECT_EQ(s["$schema"].get<std::string>().size(), 39u);
  EXPECT_EQ(s["title"], "ShellScopeEntry");
  const auto& program = s["anyOf"][0];
  const auto& sidecar = s["anyOf"][1];
  EXPECT_EQ(program.begin().key(), "additionalProperties");
  EXPECT_EQ(program.items().begin().key(), "additionalProperties");
  std::vector<std::string> p1, p2;
  for (const auto& [k, _] : program["properties"].items()) p1.push_back(k);
  for (const auto& [k, _] : sidecar["properties"].items()) p2.push_back(k);
  EXPECT_EQ(p1, (std::vector<std::string>{"args", "cmd", "name"}));
  EXPECT_EQ(p2, (std::vector<std::string>{"args", "name", "sidecar"}));
  EXPECT_EQ(program["required"], nlohmann::ordered_json::array({"cmd", "name"}));
  EXPECT_EQ(sidecar["required"], nlohmann::ordered_json::array({"name", "sidecar"}));
  EXPECT_EQ(program["properties"]["cmd"]["description"].get<std::string>().size(), 380u);
  EXPECT_EQ(program["properties"]["name"]["description"].get<std::string>().size(), 161u);
  const auto& variable = s["definitions"]["ShellScopeEntryAllowedArg"]["anyOf"][1];
  EXPECT_EQ(variable["required"], nlohmann::ordered_json::array({"validator"}));
  EXPECT_EQ(variable["properties"]["raw"]["default"], false);
  EXPECT_EQ(variable["properties"]["raw"]["description"].get<std::string>().size(), 312u);
  EXPECT_TRUE(variable["properties"]["validator"]["description"].get<std::string>().find("\n\n[regex]: <") !=
              std::string::npos);
  EXPECT_EQ(s["definitions"]["ShellScopeEntryAllowedArgs"]["description"].get<std::string>().size(), 323u);
  // Serialised text keeps the member order.
  const std::string text = s.dump();
  EXPECT_TRUE(text.starts_with("{\"$schema\":"));
  EXPECT_TRUE(text.ends_with("\"title\":\"ShellScopeEntry\"}"));
}

TEST(ResolvedAcl, EightyFourLocalGrantsForMain) {
  auto acl = build_resolved_acl();
  ASSERT_TRUE(acl.has_value());
  std::vector<std::string> keys;
  for (const auto& [k, grants] : acl->allowed_commands) {
    keys.push_back(k);
    ASSERT_EQ(grants.size(), 1u) << k;
    const ResolvedCommand& g = grants[0];
    EXPECT_FALSE(g.scope_id.has_value());
    ASSERT_EQ(g.windows.size(), 1u);
    EXPECT_EQ(g.windows[0].source(), "main");
    EXPECT_EQ(g.windows[0].tokens().size(), 4u);
    EXPECT_FALSE(g.windows[0].is_recursive());
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_EQ(g.context, OriginKind::Local);
  }
  EXPECT_EQ(keys, kGrantedKeys);
  EXPECT_TRUE(acl->denied_commands.empty());
  EXPECT_TRUE(acl->command_scope.empty());
  EXPECT_TRUE(acl->global_scope.empty());
}

TEST(CommandAuthority, DecidesPluginCalls) {
  const CommandAuthority a = authority();
  struct Case {
    std::string_view key;
    CallOrigin origin;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|title", main_local(), true},
      {"plugin:shell|open", main_local(), true},
      {"plugin:window|internal_toggle_maximize", main_local(), true},
      {"plugin:window|title", {"Main", "Main", OriginKind::Local, ""}, false},
      {"plugin:window|title", {"main2", "main2", OriginKind::Local, ""}, false},
      {"plugin:window|title", {"other", "main", OriginKind::Local, ""}, false},  // no grant has a webview pattern
      {"plugin:window|title", {"main", "main", OriginKind::Remote, "https://example.invalid/"}, false},
      {"plugin:window|close", main_local(), false},
      {"plugin:shell|execute", main_local(), false},
      {"plugin:webview|print", main_local(), false},
      {"plugin:window|Title", main_local(), false},
      {"plugin:window|title ", main_local(), false},
  };
  for (const Case& c : cases) {
    auto r = a.resolve(c.key, c.origin);
    EXPECT_EQ(r.has_value(), c.allowed) << c.key << " from " << c.origin.window_label;
    if (!r) {
      EXPECT_EQ(r.error(), "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
  EXPECT_EQ(a.resolve("plugin:window|close", main_local()).error(), "Command plugin:window|close not allowed by ACL");
  EXPECT_TRUE(a.governs("plugin:window|title"));
  EXPECT_FALSE(a.governs("open_hide_left_sidebar"));
  EXPECT_FALSE(a.governs("Plugin:window|title"));
}

TEST(LabelPattern, GlobOverWholeLabel) {
  struct Case {
    std::string_view pattern, label;
    bool match;
  };
  for (const Case& c : {Case{"main", "main", true}, Case{"main", "Main", false}, Case{"main", "main2", false},
                        Case{"main", "mai", false}, Case{"m*", "main", true}, Case{"m*", "m/x", false},
                        Case{"m**", "m/x", true}, Case{"ma?n", "main", true}, Case{"ma?n", "man", false},
                        Case{"\\*", "*", true}, Case{"\\*", "x", false}, Case{"*a*b*c", "xaxbxc", true},
                        Case{"*a*b*c", "xaxbx", false}, Case{"", "", true}, Case{"", "x", false}}) {
    auto p = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << c.pattern;
    EXPECT_EQ(p->matches(c.label), c.match) << c.pattern << " ~ " << c.label;
  }
  EXPECT_FALSE(LabelPattern::compile("ab\\").has_value());
  EXPECT_TRUE(LabelPattern::compile("a**").value().is_recursive());
}

}  // namespace desktop_config_acl_test
}  // namespace tolvane::desktop::config
