#include "desktop/shell/window_drawing.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#include <string>

#include "desktop/shell/software_rasterizer.h"

namespace tolvane::desktop::shell {

namespace {

// The renderer name of the driver a new context gets, or nothing when none can be made current.
std::string gl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name != nullptr ? name : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace

void choose_window_drawing() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
  // The web engine asks for OpenGL when it loads; any other choice was made on purpose.
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
  if (!is_software_rasterizer(gl_renderer())) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace tolvane::desktop::shell
