// The configuration fixed at build time: product, window "main", the UI's locations and the
// packaging settings, plus the package identity and the default window icon. Plain constant data,
// built once on the context thread and read only afterwards (safe to share between threads).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::desktop::config {

enum class Theme : std::uint8_t { Light, Dark };
enum class TitleBarStyle : std::uint8_t { Visible, Transparent, Overlay };

// A shell reading a theme or title bar style from text: lower-cased "dark" / "transparent" /
// "overlay" choose that value, any other text the ordinary one.
Theme theme_from_text(std::string_view text);
TitleBarStyle title_bar_style_from_text(std::string_view text);

struct WindowEffectsConfig {
  std::vector<std::string> effects;
  bool operator==(const WindowEffectsConfig&) const = default;
};

// One window; fields in the order of its serialised keys.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // an app path (not a URL)
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "tolvane";
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffectsConfig> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool operator==(const WindowConfig&) const = default;
};

// A parsed URL, as far as the configuration needs one.
struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
  std::string text() const;
  bool operator==(const Url&) const = default;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::vector<std::string> capabilities;
  std::optional<std::string> headers;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
};

struct AppSection {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<std::string> tray_icon;
  bool macos_private_api = false;
  bool with_global_api = false;
  bool enable_gtk_app_id = false;
};

// The UI's location in the built program: a directory path (never a URL here).
struct FrontendDist {
  std::string directory;
};

struct BuildSection {
  std::optional<Url> dev_url;
  std::optional<FrontendDist> frontend_dist;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
};

struct BundleSection {
  bool active = true;
  std::vector<std::string> icon;
};

struct AppConfig {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::vector<std::pair<std::string, std::string>> plugins;  // empty
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};
std::optional<Url> parse_url(std::string_view text);
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// RGBA pixels, rows top first; `pixels` refers to constant data.
struct IconImage {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Fails only if one of its constant texts does not parse.
std::expected<AppConfig, std::string> build_app_config();
std::expected<PackageIdentity, std::string> build_package_identity();
IconImage window_icon();

}  // namespace tolvane::desktop::config
