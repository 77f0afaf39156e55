// The web UI's run-time settings: the cloud address and the STUN server of the cameras' peer
// connections. Read once at start from the app's settings file (JSON, in its per-user
// configuration directory) and then from the environment, which wins; a setting found in neither
// keeps the UI's built-in default. The shell hands them to the page before its scripts run, with
// what it found at start (StartState).
//
//   auto s = load_client_settings(config_dir / kClientSettingsFile, env_lookup);
//   page_script = client_settings_script(*s);   // "window.__TOLVANE_SETTINGS__ = ..."
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::desktop::config {

inline constexpr std::string_view kClientSettingsFile = "settings.json";
inline constexpr std::string_view kCloudUrlVariable = "TOLVANE_CLOUD_URL";
inline constexpr std::string_view kStunServerVariable = "TOLVANE_STUN_SERVER";

struct ClientSettings {
  std::optional<std::string> cloud_url;    // "http://" or "https://" address of the cloud REST API
  std::optional<std::string> stun_server;  // "stun:" or "stuns:" address
  bool operator==(const ClientSettings&) const = default;
};

// The value of an environment variable, none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_env();

// A missing file is no settings; an unreadable or malformed file, an unknown key or an address of
// the wrong kind is an error text naming the file (or the variable) and what is wrong.
std::expected<ClientSettings, std::string> load_client_settings(const std::filesystem::path& file,
                                                                const EnvLookup& env);

// What the window found at start for the page to show before the operator can act: another copy
// of the app holds the local database, so every data command would be refused.
struct StartState {
  bool store_held = false;
};

// The page script that publishes the settings and the start state (`storeHeld`, only when true);
// values are JSON-encoded, never spliced in raw.
std::string client_settings_script(const ClientSettings& settings, StartState start = {});

}  // namespace tolvane::desktop::config
