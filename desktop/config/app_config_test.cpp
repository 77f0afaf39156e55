#include "desktop/config/app_config.h"

#include <gtest/gtest.h>

#include "desktop/config/app_context.h"

namespace tolvane::desktop::config {
namespace desktop_config_app_config_test {

TEST(AppConfig, MainWindowAndTopLevel) {
  auto c = build_app_config();
  ASSERT_TRUE(c.has_value()) << c.error();
  EXPECT_EQ(c->product_name, "tolvane-desktop");
  EXPECT_EQ(c->version, "0.1.0");
  EXPECT_EQ(c->identifier, "com.tolvane-desktop.app");
  EXPECT_FALSE(c->schema.has_value());
  EXPECT_FALSE(c->main_binary_name.has_value());
  ASSERT_EQ(c->app.windows.size(), 1u);
  const WindowConfig& w = c->app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "tolvane");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.min_width, 1100);
  EXPECT_EQ(w.min_height, 800);
  // Absent, not zero.
  EXPECT_FALSE(w.x.has_value());
  EXPECT_FALSE(w.y.has_value());
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.theme.has_value());
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);

  // Every other field is what a window gets when its key is left out.
  WindowConfig defaults;
  WindowConfig same = w;
  same.title = defaults.title;
  same.min_width.reset();
  same.min_height.reset();
  EXPECT_EQ(same, defaults);
}

TEST(AppConfig, BuildPackagingAndSecurity) {
  auto c = build_app_config();
  ASSERT_TRUE(c.has_value());
  ASSERT_TRUE(c->build.dev_url.has_value());
  EXPECT_EQ(c->build.dev_url->scheme, "http");
  EXPECT_EQ(c->build.dev_url->host, "localhost");
  EXPECT_EQ(c->build.dev_url->port, 1420);
  EXPECT_EQ(c->build.dev_url->path, "/");
  ASSERT_TRUE(c->build.frontend_dist.has_value());
  EXPECT_EQ(c->build.frontend_dist->directory, "../dist");
  EXPECT_FALSE(c->build.runner.has_value());
  EXPECT_FALSE(c->build.features.has_value());
  EXPECT_TRUE(c->bundle.active);
  EXPECT_EQ(c->bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(c->plugins.empty());
  EXPECT_FALSE(c->app.security.csp.has_value());
  EXPECT_FALSE(c->app.security.dev_csp.has_value());
  EXPECT_FALSE(c->app.security.asset_protocol_enabled);
  EXPECT_FALSE(c->app.tray_icon.has_value());
}

TEST(AppConfig, ThemeAndTitleBarTexts) {
  EXPECT_EQ(theme_from_text("DARK"), Theme::Dark);
  EXPECT_EQ(theme_from_text("dim"), Theme::Light);
  EXPECT_EQ(title_bar_style_from_text("Overlay"), TitleBarStyle::Overlay);
  EXPECT_EQ(title_bar_style_from_text("Transparent"), TitleBarStyle::Transparent);
  EXPECT_EQ(title_bar_style_from_text("visible!"), TitleBarStyle::Visible);
}

TEST(AppConfig, ParsersRefuseMalformedText) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  for (const Case& c : {Case{"0.1.0", true}, Case{"1.2.3-rc.1+b5", true}, Case{"1.2", false}, Case{"01.2.3", false},
                        Case{"1.2.x", false}, Case{"", false}, Case{"1.2.3-", false}, Case{"99999999999999999999.0.0", false}}) {
    EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.ok) << c.text;
  }
  auto v = parse_semantic_version("1.2.3-rc.1+b5");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemanticVersion{1, 2, 3, "rc.1", "b5"}));
  for (std::string_view bad : {"localhost:1420", "http://", "http://:80/", "http://h:0/", "http://h:65536/", "h t://x/"}) {
    EXPECT_FALSE(parse_url(bad).has_value()) << bad;
  }
}

TEST(PackageIdentity, NamesAndVersion) {
  auto p = build_package_identity();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->name, "tolvane-desktop");
  EXPECT_EQ(p->package_name, "tolvane-desktop");
  EXPECT_EQ(p->authors, "you");
  EXPECT_EQ(p->version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_TRUE(p->version.pre.empty());
}

TEST(WindowIcon, IsAnUprightRoundedSquare) {
  IconImage icon = window_icon();
  ASSERT_EQ(icon.pixels.size(), 4096u);
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  auto alpha = [&](int x, int y) { return icon.pixels[(static_cast<std::size_t>(y) * 32 + x) * 4 + 3]; };
  auto rgb = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 32 + x) * 4;
    return std::array<int, 3>{icon.pixels[at], icon.pixels[at + 1], icon.pixels[at + 2]};
  };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 0), 0xff);
  EXPECT_EQ(alpha(0, 16), 0xff);
  EXPECT_EQ(rgb(16, 1), (std::array<int, 3>{0xe4, 0xe6, 0xea}));  // light grey edge
  // The glint sits in the upper left of the lens: drawn top rows first it is above the centre.
  EXPECT_EQ(rgb(12, 12), (std::array<int, 3>{0xff, 0xff, 0xff}));
  EXPECT_NE(rgb(19, 19), (std::array<int, 3>{0xff, 0xff, 0xff}));
}

TEST(AppContext, HoldsEveryMember) {
  auto ctx = make_app_context(EmbeddedAssets{});
  ASSERT_TRUE(ctx.has_value()) << ctx.error();
  EXPECT_FALSE(ctx->app_icon.has_value());
  EXPECT_FALSE(ctx->plugin_scripts.has_value());
  ASSERT_TRUE(ctx->window_icon.has_value());
  EXPECT_EQ(ctx->window_icon->pixels.size(), 4096u);
  ASSERT_NE(ctx->authority, nullptr);
  EXPECT_EQ(ctx->authority->allowed().size(), 84u);
  EXPECT_TRUE(ctx->authority->denied().empty());
  EXPECT_TRUE(ctx->authority->command_scope().empty());
  EXPECT_TRUE(ctx->authority->global_scope().empty());
  EXPECT_EQ(ctx->package.name, "tolvane-desktop");
  EXPECT_EQ(ctx->config.app.windows.at(0).label, "main");
}

}  // namespace desktop_config_app_config_test
}  // namespace tolvane::desktop::config
