#include "desktop/shell/web_shell.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

namespace tolvane::desktop::shell {

namespace {

// The page side of the bridge: `window.__TOLVANE_BRIDGE__.invoke(command, args)` answers a promise
// with the parsed reply, or rejects it with the error value. Calls made before the channel is up
// wait in a queue.
constexpr char kBridgeScript[] = R"JS(
(function () {
  if (window.__TOLVANE_BRIDGE__) return;
  let next = 1;
  let native = null;
  const pending = new Map();
  const queued = [];
  // A large argument's text stays in the page until the app takes it by its call's id: the channel
  // would wrap it in a message of its own and parse it again.
  const outbox = new Map();
  Object.defineProperty(window, '__TOLVANE_BRIDGE_TAKE__', {
    value: (id) => {
      const text = outbox.get(id);
      outbox.delete(id);
      return text ?? null;
    },
  });
  const send = (id, command, args) => {
    const text = JSON.stringify(args ?? {});
    if (text.length <= LARGE_ARGUMENT) return native.invoke(id, String(command), text);
    outbox.set(id, text);
    native.invokeLarge(id, String(command));
  };
  // A large answer's text is fetched from the app scheme by its token and parsed by the web view
  // as it arrives, once.
  const fetchAnswer = (token) =>
    new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', ANSWER_URL + token);
      request.responseType = 'json';
      request.onload = () =>
        request.status === 200 ? resolve(request.response) : reject(new Error('the answer could not be read'));
      request.onerror = () => reject(new Error('the answer could not be read'));
      request.send();
    });
  const parse = (json) => {
    try { return JSON.parse(json); } catch (e) { return json; }
  };
  // Answers settle in the order they came, a fetched one included.
  let settled = Promise.resolve();
  Object.defineProperty(window, '__TOLVANE_BRIDGE__', {
    value: Object.freeze({
      invoke(command, args) {
        return new Promise((resolve, reject) => {
          const id = next++;
          pending.set(id, { resolve, reject });
          if (native) send(id, command, args); else queued.push([id, command, args]);
        });
      },
    }),
  });
  new QWebChannel(qt.webChannelTransport, (channel) => {
    native = channel.objects.tolvaneBridge;
    native.answered.connect((id, ok, json, token) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const value = token ? fetchAnswer(token) : Promise.resolve(parse(json));
      settled = settled.then(() =>
        value.then((v) => (ok ? call.resolve(v) : call.reject(v)), (e) => call.reject(String(e.message))),
      );
    });
    for (const q of queued.splice(0)) send(...q);
  });
  // Links that open a new window and point to a web page, a mail address or a telephone number
  // go to the system's handler instead of the window.
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[target="_blank"]') : null;
    if (!link || !/^(https?:\/\/|mailto:|tel:)/i.test(link.href)) return;
    event.preventDefault();
    window.__TOLVANE_BRIDGE__.invoke('plugin:shell|open', { path: link.href }).catch(() => {});
  }, true);
})();
)JS";

// Answers up to this size go with their signal, where the channel's own wrapping costs little;
// larger ones are fetched, their text copied once and parsed once.
constexpr std::size_t kShelvedAnswerBytes = std::size_t{64} << 10;

// Arguments past this size are taken from the page outside the channel.
constexpr int kLargeArgumentChars = 64 << 10;

QString bridge_script() {
  QString script = QString::fromUtf8(kBridgeScript);
  script.replace(QStringLiteral("LARGE_ARGUMENT"), QString::number(kLargeArgumentChars));
  script.replace(QStringLiteral("ANSWER_URL"),
                 QStringLiteral("'%1://%2%3'").arg(QLatin1String(kScheme), QLatin1String(kHost),
                                                   QLatin1String(AnswerShelf::kPathPrefix)));
  return script;
}

QString web_channel_script() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

AssetSchemeHandler::AssetSchemeHandler(const config::EmbeddedAssets& assets, AnswerShelf& answers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets), answers_(answers) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QByteArray path = job->requestUrl().path(QUrl::FullyEncoded).toUtf8();
  if (path.startsWith(AnswerShelf::kPathPrefix)) {
    auto json = answers_.take(std::string_view(path.constData(), static_cast<std::size_t>(path.size()))
                                  .substr(sizeof AnswerShelf::kPathPrefix - 1));
    if (!json) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(*json));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/json"), buffer);
    return;
  }
  auto served = config::serve_asset(assets_, std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(reinterpret_cast<const char*>(served->bytes.data()), static_cast<qsizetype>(served->bytes.size()));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(served->mime_type), buffer);
}

BridgeObject::BridgeObject(bridge::CommandBridge& bridge, AnswerShelf& answers, QWebEnginePage* page,
                           QString window_label, QObject* parent)
    : QObject(parent), bridge_(bridge), answers_(answers), page_(page), window_label_(std::move(window_label)) {
  // Calls still waiting for a large text belong to the page that made them: a new page has none of
  // their texts and awaits none of their answers.
  if (page_) connect(page_, &QWebEnginePage::loadStarted, this, [this] { waiting_.clear(); });
}

void BridgeObject::invoke(double id, const QString& command, const QString& args) {
  if (!waiting_.empty()) {
    waiting_.push_back(Waiting{id, command, args.toUtf8()});
    return;
  }
  const QByteArray payload = args.toUtf8();
  call(id, command, std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
}

void BridgeObject::invokeLarge(double id, const QString& command) {
  waiting_.push_back(Waiting{id, command, std::nullopt});
  if (!page_) return;
  QPointer<BridgeObject> self(this);
  page_->runJavaScript(QStringLiteral("window.__TOLVANE_BRIDGE_TAKE__(%1)").arg(id, 0, 'g', 17),
                       QWebEngineScript::MainWorld, [self, id](const QVariant& text) {
                         if (!self) return;
                         for (Waiting& w : self->waiting_) {
                           if (w.id != id || w.payload) continue;
                           // A text that never came (the page went away) is an empty argument,
                           // which the command refuses in its own words.
                           w.payload = text.userType() == QMetaType::QString ? text.toString().toUtf8() : QByteArray();
                           break;
                         }
                         self->run_ready();
                       });
}

void BridgeObject::run_ready() {
  while (!waiting_.empty() && waiting_.front().payload) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    call(next.id, next.command,
         std::string_view(next.payload->constData(), static_cast<std::size_t>(next.payload->size())));
  }
}

void BridgeObject::call(double id, const QString& command, std::string_view payload) {
  config::CallOrigin origin;
  origin.window_label = window_label_.toStdString();
  origin.webview_label = origin.window_label;
  const QUrl url = page_ ? page_->url() : QUrl();
  origin.url = url.toString().toStdString();
  origin.kind = url.scheme() == QLatin1String(kScheme) ? config::OriginKind::Local : config::OriginKind::Remote;

  // Answers may come from any thread: hand them to the window thread, and drop them when the
  // window is already gone.
  QPointer<BridgeObject> self(this);
  bridge::Responder responder(command.toStdString(), [self, id](bridge::Answer answer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;  // the app has ended: nobody is waiting any more
    QMetaObject::invokeMethod(
        app, [self, id, answer = std::move(answer)]() mutable {
          if (!self) return;
          if (answer.json.size() > kShelvedAnswerBytes) {
            emit self->answered(id, answer.ok, QString(), QString::fromStdString(self->answers_.put(std::move(answer.json), self->page_.data())));
          } else {
            emit self->answered(id, answer.ok, QString::fromStdString(answer.json), QString());
          }
        },
        Qt::QueuedConnection);
  });
  const QByteArray name = command.toUtf8();
  bridge_.call(origin, std::string_view(name.constData(), static_cast<std::size_t>(name.size())), payload,
               std::move(responder));
}

MainWindow::MainWindow(const config::WindowConfig& window, const config::AppContext& context,
                       QWebEngineProfile* profile, bridge::CommandBridge& bridge, AnswerShelf& answers,
                       const QString& settings_script) {
  setWindowTitle(QString::fromStdString(window.title));
  if (context.window_icon) {
    const config::IconImage& icon = *context.window_icon;
    const QImage image(icon.pixels.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
                       static_cast<qsizetype>(icon.width) * 4, QImage::Format_RGBA8888);
    setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
  }
  if (window.min_width || window.min_height) {
    setMinimumSize(static_cast<int>(window.min_width.value_or(0)), static_cast<int>(window.min_height.value_or(0)));
  }
  if (window.max_width || window.max_height) {
    setMaximumSize(static_cast<int>(window.max_width.value_or(QWIDGETSIZE_MAX)),
                   static_cast<int>(window.max_height.value_or(QWIDGETSIZE_MAX)));
  }
  // A smaller screen than the configured minimum (1366x768 against 1100x800) gets a window that
  // fits it: neither the minimum nor the start size exceeds the screen's free area.
  QSize start_size(static_cast<int>(window.width), static_cast<int>(window.height));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize free_area = screen->availableGeometry().size();
    setMinimumSize(minimumSize().boundedTo(free_area));
    start_size = start_size.boundedTo(free_area);
  }
  resize(start_size);
  if (window.x && window.y) move(static_cast<int>(*window.x), static_cast<int>(*window.y));

  auto* page = new QWebEnginePage(profile, this);
  // The alarm plays without a click first.
  page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("tolvaneBridge"),
                          new BridgeObject(bridge, answers, page, QString::fromStdString(window.label), channel));
  // A page that went away leaves its unfetched answers behind.
  QObject::connect(page, &QWebEnginePage::loadStarted, page, [&answers, page] { answers.drop(page); });
  page->setWebChannel(channel, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("tolvane-bridge"));
  // The settings come first, so the page's own scripts find them when they start.
  script.setSourceCode(settings_script + QStringLiteral("\n") + web_channel_script() + bridge_script());
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);

  view_ = new QWebEngineView(this);
  view_->setPage(page);
  setCentralWidget(view_);

  // The app path "index.html" is the UI's entry page, which the scheme serves at the root, so the
  // page's own router starts from "/".
  QUrl start;
  start.setScheme(QLatin1String(kScheme));
  start.setHost(QLatin1String(kHost));
  start.setPath(window.url == "index.html" ? QStringLiteral("/") : QStringLiteral("/") + QString::fromStdString(window.url));
  view_->load(start);
}

}  // namespace tolvane::desktop::shell
