// The application context: everything the shell needs before it opens the window "main". Built
// once, on the context thread, then handed to the shell; read-only afterwards.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/config/acl.h"
#include "desktop/config/app_config.h"
#include "desktop/config/embedded_assets.h"

namespace tolvane::desktop::config {

struct AppContext {
  AppConfig config;
  PackageIdentity package;
  EmbeddedAssets assets;
  std::optional<IconImage> window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::shared_ptr<const CommandAuthority> authority;  // shared with the command bridge
  std::optional<std::span<const std::string_view>> plugin_scripts;
};

// Builds the context around the given file table. Fails only when one of its constant inputs
// does not parse (the development address, the version, the window pattern).
std::expected<AppContext, std::string> make_app_context(EmbeddedAssets assets);

}  // namespace tolvane::desktop::config
