#include "desktop/shell/run.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/config/client_settings.h"
#include "desktop/shell/app_command_handler.h"
#include "desktop/shell/web_files.h"
#include "desktop/shell/web_shell.h"
#include "desktop/shell/window_drawing.h"
#include "engine/kvs/rocksdb/store_lock.h"
#include "engine/rt/heap_policy.h"

namespace tolvane::desktop::shell {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr int kFailureExit = 101;
constexpr std::chrono::seconds kGiveBackInterval{60};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFailureExit);
}

struct ContextSlot {
  std::optional<std::expected<config::AppContext, std::string>> result;
};

void* build_context(void* arg) {
  auto* slot = static_cast<ContextSlot*>(arg);
  try {
    slot->result = generated_context();
  } catch (const std::exception& e) {
    slot->result = std::unexpected(std::string(e.what()));
  } catch (...) {
    slot->result = std::unexpected(std::string("unknown failure"));
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
config::AppContext context_on_own_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  ContextSlot slot;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &build_context, &slot);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!slot.result || !slot.result->has_value()) {
    fail("the generated application context failed during creation: " +
         (slot.result ? slot.result->error() : std::string("no result")));
  }
  return std::move(**slot.result);
}

// SIGTERM and SIGINT end the run loop normally, so the profile is written out on the way.
int quit_pipe[2] = {-1, -1};
void on_quit_signal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(quit_pipe[1], &c, 1);
}

void quit_on_signals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quit_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
  struct sigaction sa {};
  sa.sa_handler = &on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// Qt ends on a fatal message by aborting; a start-up that cannot go on ends with our exit code
// and one line instead.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const QByteArray text = message.toLocal8Bit();
  if (type == QtFatalMsg) fail("running the application failed: " + text.toStdString());
  std::fprintf(stderr, "%s\n", text.constData());
}

}  // namespace

std::expected<config::AppContext, std::string> generated_context() {
  return config::make_app_context(embedded_web_files());
}

int run() {
  qInstallMessageHandler(&on_qt_message);
  config::AppContext context = context_on_own_thread();

  // The window needs a display; say so instead of letting the platform layer abort.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    fail("running the application failed: no display to open the window on (DISPLAY is not set)");
  }

  QCoreApplication::setApplicationName(QString::fromStdString(context.package.name));
  QCoreApplication::setOrganizationDomain(QString::fromStdString(context.config.identifier));
  // The profile keeps local storage, cookies and the cache across runs.
  const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (data_dir.isEmpty() || !QDir().mkpath(data_dir + QStringLiteral("/webview"))) {
    fail("running the application failed: cannot create the profile directory " + data_dir.toStdString() +
         "/webview");
  }

  // The cloud and STUN addresses: the settings file in the per-user configuration directory, then
  // the environment.
  const QString config_dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  auto settings = config::load_client_settings(
      std::filesystem::path(config_dir.toStdString()) / config::kClientSettingsFile, config::process_env());
  if (!settings) fail("running the application failed: " + settings.error());
  // The local copy lives beside the profile, so it is the same wherever the app is started from.
  const std::string database_path = (data_dir + QStringLiteral("/tolvanedb.db")).toStdString();
  // A second copy of the app on the same profile would meet a refusal at every data command; its
  // page says so before the operator acts. Start-up only looks at the store's lock (this process
  // has not opened the store, which the first data command does): it opens and creates nothing.
  const config::StartState start{.store_held = kvs::rocksdb::store_held_by_another_process(database_path)};
  const QString settings_script = QString::fromStdString(config::client_settings_script(*settings, start));

  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);

  // The cameras' WebRTC peers on the local network cannot resolve the multicast-DNS names that
  // would hide the web view's own addresses in its ICE candidates; hand them the addresses.
  QByteArray chromium_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // A second --disable-features would replace the first, so an existing one is extended.
  if (!chromium_flags.contains("WebRtcHideLocalIpsWithMdns")) {
    const QByteArray switch_name = "--disable-features=";
    if (const qsizetype at = chromium_flags.indexOf(switch_name); at >= 0) {
      chromium_flags.insert(at + switch_name.size(), "WebRtcHideLocalIpsWithMdns,");
    } else {
      chromium_flags += (chromium_flags.isEmpty() ? "" : " ") + switch_name + "WebRtcHideLocalIpsWithMdns";
    }
  }
  // Every detection brings a new picture, and the web engine keeps each decoded picture in its
  // discardable memory until that budget is full (512 MiB on a desktop): nothing on Linux tells it
  // memory is short, so the renderer grows for hours. Its low-end mode cuts the budget to an
  // eighth; this engine has no switch for that budget alone.
  if (!chromium_flags.contains("--enable-low-end-device-mode")) {
    chromium_flags += (chromium_flags.isEmpty() ? "" : " ") + QByteArray("--enable-low-end-device-mode");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromium_flags);

  // Command-line arguments are not the program's: Qt gets the program name only.
  static int argc = 1;
  static char name[] = "tolvane-desktop";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  quit_on_signals(app);
  choose_window_drawing();

  // Freed blocks stay in the heap for reuse, and holes in its middle would stay resident for
  // ever; once a minute their pages go back (engine/rt/heap_policy.h says why not per block).
  QTimer give_back;
  QObject::connect(&give_back, &QTimer::timeout, [] { rt::give_back_freed_memory(); });
  give_back.start(kGiveBackInterval);

  AnswerShelf answers;
  auto* profile = new QWebEngineProfile(QStringLiteral("tolvane"), &app);
  profile->setPersistentStoragePath(data_dir + QStringLiteral("/webview"));
  profile->setCachePath(data_dir + QStringLiteral("/webview-cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  profile->installUrlSchemeHandler(kScheme, new AssetSchemeHandler(context.assets, answers, profile));

  const std::unique_ptr<bridge::CommandHandler> handler = make_app_command_handler(database_path);
  bridge::CommandBridge bridge(context.authority, *handler, [](std::string_view url) {
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
  });

  std::vector<std::unique_ptr<MainWindow>> windows;
  for (const config::WindowConfig& w : context.config.app.windows) {
    if (!w.create) continue;
    windows.push_back(std::make_unique<MainWindow>(w, context, profile, bridge, answers, settings_script));
    if (w.visible) windows.back()->show();
  }
  if (windows.empty()) fail("running the application failed: the configuration opens no window");

  const int code = app.exec();
  windows.clear();  // pages go before their profile
  delete profile;
  return code;
}

}  // namespace tolvane::desktop::shell
