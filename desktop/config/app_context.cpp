#include "desktop/config/app_context.h"

namespace tolvane::desktop::config {

std::expected<AppContext, std::string> make_app_context(EmbeddedAssets assets) {
  auto config = build_app_config();
  if (!config) return std::unexpected(config.error());
  auto package = build_package_identity();
  if (!package) return std::unexpected(package.error());
  ManifestMap manifests = build_manifests();
  auto acl = build_resolved_acl();
  if (!acl) return std::unexpected(acl.error());
  AppContext context{std::move(*config),
                     std::move(*package),
                     std::move(assets),
                     window_icon(),
                     std::nullopt,
                     std::make_shared<const CommandAuthority>(std::move(manifests), std::move(*acl)),
                     std::nullopt};
  return context;
}

}  // namespace tolvane::desktop::config
