// The Qt side of the window: the scheme handler that answers the page from the embedded files,
// the object that carries bridge calls between the page and `bridge::CommandBridge`, and the
// window itself. Everything here lives on the window (GUI) thread; answers that arrive from other
// threads are queued onto it.
#pragma once

#include <deque>
#include <optional>

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

#include "desktop/bridge/command_bridge.h"
#include "desktop/config/app_context.h"
#include "desktop/shell/answer_shelf.h"

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace tolvane::desktop::shell {

// The scheme and host the page is served from: tolvane://localhost/.
inline constexpr char kScheme[] = "tolvane";
inline constexpr char kHost[] = "localhost";

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AssetSchemeHandler(const config::EmbeddedAssets& assets, AnswerShelf& answers, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const config::EmbeddedAssets& assets_;
  AnswerShelf& answers_;
};

// Published to the page over the web channel as "tolvaneBridge".
class BridgeObject final : public QObject {
  Q_OBJECT
 public:
  BridgeObject(bridge::CommandBridge& bridge, AnswerShelf& answers, QWebEnginePage* page, QString window_label,
               QObject* parent);

  // One call: `id` pairs it with its answer, `args` is the argument object as JSON text.
  Q_INVOKABLE void invoke(double id, const QString& command, const QString& args);
  // One call whose argument text is large: the text is taken from the page by `id`, outside the
  // channel. Calls after it wait until it has been taken, so every call reaches the commands in
  // the order the page made it.
  Q_INVOKABLE void invokeLarge(double id, const QString& command);

 signals:
  // A small answer comes with its text; a large one with an empty text and the token its text is
  // fetched by.
  void answered(double id, bool ok, const QString& json, const QString& token);

 private:
  void call(double id, const QString& command, std::string_view payload);
  // Calls whose turn has come, in order, up to the first whose text is still being taken.
  void run_ready();

  struct Waiting {
    double id = 0;
    QString command;
    std::optional<QByteArray> payload;  // none while the page's text is being taken
  };
  std::deque<Waiting> waiting_;

  bridge::CommandBridge& bridge_;
  AnswerShelf& answers_;
  QPointer<QWebEnginePage> page_;
  QString window_label_;
};

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const config::WindowConfig& window, const config::AppContext& context, QWebEngineProfile* profile,
             bridge::CommandBridge& bridge, AnswerShelf& answers, const QString& settings_script);

 private:
  QWebEngineView* view_ = nullptr;
};

}  // namespace tolvane::desktop::shell
