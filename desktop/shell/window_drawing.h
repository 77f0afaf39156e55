// How the window draws the web view. The web engine hands the window each frame of the page, and
// with a driver on graphics hardware the window draws them through OpenGL. Where the OpenGL driver
// is a software rasterizer (no graphics hardware, a virtual screen, some remote desktops), each
// frame drawn through it is the whole window rasterized on the processor: the sign-in page's
// turning spinner alone kept two cores busy, and the page, the commands' answers and the password
// hash waited behind it (bench/README.md). There the window draws with Qt's raster painter, which
// redraws only what changed; the web engine turns its GPU off for such a driver either way.
#pragma once

namespace tolvane::desktop::shell {

// Called once the application object exists and before the first web profile or window. An
// explicit choice in the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND) stands.
void choose_window_drawing();

}  // namespace tolvane::desktop::shell
