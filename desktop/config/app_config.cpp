#include "desktop/config/app_config.h"

#include <array>
#include <charconv>

namespace tolvane::desktop::config {

namespace {

constexpr std::string_view kProductName = "tolvane-desktop";
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kIdentifier = "com.tolvane-desktop.app";
constexpr std::string_view kDevUrl = "http://localhost:1420/";
constexpr std::string_view kFrontendDist = "../dist";
constexpr std::string_view kAuthors = "you";
constexpr std::string_view kDescription = "A desktop application built on a web view.";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool parse_u64(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;  // no leading zeros
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

// The window icon: a light-grey square with rounded, transparent corners and the app's emblem, a
// camera lens (dark ring, blue iris, white glint). Computed at compile time so the pixels are
// constant data of the program.
constexpr std::uint32_t kIconSize = 32;
using IconPixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

constexpr IconPixels make_icon() {
  IconPixels px{};
  constexpr int kCorner = 6;  // corner radius
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t r = 0xe4, g = 0xe6, b = 0xea, a = 0xff;
      // Rounded corners: outside the quarter circle of each corner is transparent.
      const int cx = x < kCorner ? kCorner : (x > 31 - kCorner ? 31 - kCorner : x);
      const int cy = y < kCorner ? kCorner : (y > 31 - kCorner ? 31 - kCorner : y);
      const int ddx = 2 * (x - cx), ddy = 2 * (y - cy);
      if (ddx * ddx + ddy * ddy > (2 * kCorner) * (2 * kCorner)) a = 0;
      // Lens, centred at (15.5, 15.5); distances in half pixels to stay in integers.
      const int lx = 2 * x - 31, ly = 2 * y - 31;
      const int d2 = lx * lx + ly * ly;
      if (a != 0) {
        if (d2 <= 24 * 24) { r = 0x1f; g = 0x29; b = 0x37; }  // body
        if (d2 <= 16 * 16) { r = 0x25; g = 0x63; b = 0xeb; }  // iris
        if (d2 <= 7 * 7) { r = 0x0b; g = 0x1b; b = 0x4d; }    // pupil
        const int gx = 2 * x - 25, gy = 2 * y - 25;            // glint, upper left
        if (gx * gx + gy * gy <= 3 * 3) { r = 0xff; g = 0xff; b = 0xff; }
      }
      const std::size_t at = (static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4;
      px[at] = r;
      px[at + 1] = g;
      px[at + 2] = b;
      px[at + 3] = a;
    }
  }
  return px;
}

constexpr IconPixels kIconPixels = make_icon();

}  // namespace

Theme theme_from_text(std::string_view text) { return lower(text) == "dark" ? Theme::Dark : Theme::Light; }

TitleBarStyle title_bar_style_from_text(std::string_view text) {
  const std::string l = lower(text);
  if (l == "transparent") return TitleBarStyle::Transparent;
  if (l == "overlay") return TitleBarStyle::Overlay;
  return TitleBarStyle::Visible;
}

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port != 0) out += ":" + std::to_string(port);
  return out + path;
}

// scheme "://" host [":" port] [path]; enough for the constant development address.
std::optional<Url> parse_url(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Url url;
  url.scheme = lower(text.substr(0, sep));
  for (char c : url.scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view rest = text.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    std::uint64_t port = 0;
    if (!parse_u64(authority.substr(colon + 1), port) || port == 0 || port > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  url.host = lower(authority);
  return url;
}

// major "." minor "." patch ["-" pre] ["+" build]
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (v.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (v.pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto d1 = text.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_u64(text.substr(0, d1), v.major) || !parse_u64(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_u64(text.substr(d2 + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

std::expected<AppConfig, std::string> build_app_config() {
  AppConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);

  WindowConfig main;  // every other field keeps the default a window gets when its key is left out
  main.title = "tolvane";
  main.min_width = 1100;
  main.min_height = 800;
  c.app.windows.push_back(std::move(main));

  auto dev = parse_url(kDevUrl);
  if (!dev) return std::unexpected(std::string("the development address does not parse: ") + std::string(kDevUrl));
  c.build.dev_url = std::move(*dev);
  c.build.frontend_dist = FrontendDist{std::string(kFrontendDist)};

  c.bundle.active = true;
  c.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  return c;
}

std::expected<PackageIdentity, std::string> build_package_identity() {
  const std::string version_text(kVersion);  // parsed from its own temporary copy
  auto version = parse_semantic_version(version_text);
  if (!version) return std::unexpected("the package version does not parse: " + version_text);
  return PackageIdentity{std::string(kProductName), std::move(*version), kAuthors, kDescription, kProductName};
}

IconImage window_icon() { return IconImage{std::span<const std::uint8_t>(kIconPixels), kIconSize, kIconSize}; }

}  // namespace tolvane::desktop::config
